/*
 * Builds the controller, heartbeat, main window and station wiring around the caller's card and
 * clock, then runs the Qt event loop. The configuration is loaded before the card check, and both
 * come before the wiring and the window's set-up, so a failed load or a refused card returns
 * without the main window being shown.
 */
#include "app/app_main.h"
#include "app/queue_host.h"
#include "app/station_wiring.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

#include "cycle/controller.h"
#include "runtime/cycle_heartbeat.h"
#include "station/station.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/tool_window.h"
#include "ui/x11_send_buffer.h"

namespace tavelor {

std::vector<std::string> argumentsOf(int argc, char **argv) {
  // With argc 0 the range from argv + 1 to argv + argc would run backwards, so any count up to 1
  // gives an empty list.
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

int runTavelor(QApplication &app, AppParts parts) {
  // Lets a desktop match the window to its launcher and icon.
  QGuiApplication::setDesktopFileName(QString::fromUtf8(parts.program));
  makeRoomForPixelsToTheXServer(parts.program);
  Controller controller({parts.card, parts.clock, captureStartupDirectory()});
  controller.setProber(parts.prober);
  CycleHeartbeat heartbeat(controller, parts.timerPeriodMs);
  // Qt calls a signal's direct slots in the order they were connected, so this connection has to
  // stay ahead of the next one.
  if (parts.afterTick)
    QObject::connect(&heartbeat, &CycleHeartbeat::ticked, &app, parts.afterTick);
  // After the trace: the tool windows in sight refresh in the tick's own wake-up.
  QObject::connect(&heartbeat, &CycleHeartbeat::ticked, &app, [&heartbeat] {
    ToolWindow::cycleTicked(static_cast<int>(heartbeat.periodMs()));
  });
  MainWindow window(controller, {});
  const LoadOutcome loaded = window.loadConfiguration();
  if (!loaded.result.ok()) {
    // Before any window: the report, then the end with the error number.
    std::fprintf(stderr, "%s: cannot read %s: %s\n", parts.program, loaded.result.path.c_str(),
                 loaded.result.reason.c_str());
    showMessageBox(nullptr, QString(), runtimeErrorQText(loaded.result.error, kLoadErrorSite),
                   QMessageBox::Critical);
    return loaded.result.error;
  }
  if (parts.beforeCardAccess && !parts.beforeCardAccess(parts.card.portAddress()))
    return 1;
  StationWiring wiring(controller, parts, loaded,
                       [] { return QApplication::activeModalWidget() != nullptr; });
  Station &station = wiring.station();
  window.setStation(&station);
  window.setRunQueue(&wiring.queue().queue());
  // The listener refers to window, which is declared before wiring and so is destroyed after it.
  wiring.queue().addChangeListener([&window] { window.queueChanged(); });

  window.setupMainWindow();
  window.show();
  if (parts.afterShow)
    parts.afterShow(window, controller);
  QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
  app.exec();
  wiring.finish();
  // The window outlives wiring, so the pointers it got from there are cleared while wiring still
  // exists.
  window.setStation(nullptr);
  window.setRunQueue(nullptr);
  return 0;
}

} // namespace tavelor
