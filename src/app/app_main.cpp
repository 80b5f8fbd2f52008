#include "app/app_main.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

#include "ui/main_window.h"
#include "ui/message_box.h"

namespace tavelor {

int runTavelor(QApplication &app, AppParts parts) {
  // Lets a desktop match the window to its launcher and icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("tavelor"));
  Controller controller({parts.card, parts.clock, captureStartupDirectory()});
  MainWindow window(controller, {parts.timerPeriodMs, false, {}});
  const LoadOutcome loaded = window.loadConfiguration();
  if (!loaded.result.ok()) {
    // Before any window: the report, then the end with the error number.
    std::fprintf(stderr, "tavelor: cannot read %s: %s\n", loaded.result.path.c_str(),
                 loaded.result.reason.c_str());
    showMessageBox(nullptr, QString(), runtimeErrorQText(loaded.result.error, kLoadErrorSite),
                   QMessageBox::Critical);
    return loaded.result.error;
  }
  window.setupMainWindow();
  window.show();
  if (parts.afterShow)
    parts.afterShow(window);
  QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
  app.exec();
  controller.finish();
  return 0;
}

} // namespace tavelor
