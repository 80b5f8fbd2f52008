#include "app/app_main.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

#include "ui/main_window.h"
#include "ui/message_box.h"

namespace tavelor {

int runTavelor(QApplication &app, AppParts parts) {
  // Lets a desktop match the window to its launcher and icon.
  QGuiApplication::setDesktopFileName(QString::fromUtf8(parts.program));
  MainWindow::Environment env{parts.card, parts.clock, parts.timerPeriodMs, false, {}, {}};
  MainWindow window(env);
  const LoadOutcome loaded = window.loadConfiguration();
  if (!loaded.result.ok()) {
    // Before any window: the report, then the end with the error number.
    std::fprintf(stderr, "%s: cannot read %s: %s\n", parts.program,
                 loaded.result.path.c_str(), loaded.result.reason.c_str());
    showMessageBox(nullptr, QString(), runtimeErrorText(loaded.result.error, kLoadErrorSite),
                   QMessageBox::Critical);
    return loaded.result.error;
  }
  if (parts.beforeCardAccess && !parts.beforeCardAccess(parts.card.portAddress))
    return 1;
  window.setupMainWindow();
  window.show();
  if (parts.afterShow)
    parts.afterShow(window);
  QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
  app.exec();
  return 0;
}

} // namespace tavelor
