#include "app/display_open.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/message_text.h"

namespace tavelor {

namespace {

struct HeldMessage {
  QtMsgType type;
  std::string category;
  QString text;
};

// The toolkit reports a display it cannot open with a fatal message; until the application
// exists its messages are held, so that a failure gives one line and a success loses none.
const char *openingProgram = nullptr;
QtMessageHandler outerHandler = nullptr;
std::vector<HeldMessage> *held = nullptr;

bool named(const char *variable) {
  const char *value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

std::string whichDisplay() {
  if (named("WAYLAND_DISPLAY") && !named("DISPLAY"))
    return "the Wayland display \"" + messageText(std::getenv("WAYLAND_DISPLAY")) + "\"";
  if (named("DISPLAY"))
    return "the display \"" + messageText(std::getenv("DISPLAY")) + "\"";
  return "the platform \"" + messageText(std::getenv("QT_QPA_PLATFORM")) + "\"";
}

void holdMessage(QtMsgType type, const QMessageLogContext &context, const QString &text) {
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "%s: a graphical display is needed, and %s refused the connection\n",
                 openingProgram, whichDisplay().c_str());
    std::_Exit(1);
  }
  held->push_back({type, context.category ? context.category : "", text});
}

} // namespace

std::unique_ptr<QApplication> openDisplay(const char *program, char *argv0,
                                          const std::vector<std::string> &toolkitArgs) {
  // A platform named outright (offscreen, for instance) needs neither variable.
  if (!named("QT_QPA_PLATFORM") && !named("DISPLAY") && !named("WAYLAND_DISPLAY")) {
    std::fprintf(stderr,
                 "%s: a graphical display is needed, and neither DISPLAY nor WAYLAND_DISPLAY "
                 "is set\n",
                 program);
    return nullptr;
  }
  // The toolkit keeps a reference to the count and the texts for the application's life.
  static std::vector<std::string> texts;
  static std::vector<char *> argv;
  static int argc = 0;
  texts.assign(1, argv0);
  texts.insert(texts.end(), toolkitArgs.begin(), toolkitArgs.end());
  argv.clear();
  for (std::string &text : texts)
    argv.push_back(text.data());
  argv.push_back(nullptr);
  argc = static_cast<int>(texts.size());
  std::vector<HeldMessage> messages;
  openingProgram = program;
  held = &messages;
  outerHandler = qInstallMessageHandler(holdMessage);
  auto app = std::make_unique<QApplication>(argc, argv.data());
  qInstallMessageHandler(outerHandler);
  held = nullptr;
  for (const HeldMessage &m : messages) {
    const QMessageLogContext context(nullptr, 0, nullptr, m.category.c_str());
    if (outerHandler)
      outerHandler(m.type, context, m.text);
    else
      qt_message_output(m.type, context, m.text);
  }
  return app;
}

} // namespace tavelor
