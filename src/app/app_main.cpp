#include "app/app_main.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

#include "cycle/controller.h"
#include "cycle/station.h"
#include "remote/controller_target.h"
#include "remote/remote_control.h"
#include "ui/main_window.h"
#include "ui/message_box.h"

namespace tavelor {

std::vector<std::string> argumentsOf(int argc, char **argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

int runTavelor(QApplication &app, AppParts parts) {
  // Lets a desktop match the window to its launcher and icon.
  QGuiApplication::setDesktopFileName(QString::fromUtf8(parts.program));
  Controller controller({parts.card, parts.clock, captureStartupDirectory()});
  MainWindow window(controller, {parts.timerPeriodMs, false, {}});
  const LoadOutcome loaded = window.loadConfiguration();
  if (!loaded.result.ok()) {
    // Before any window: the report, then the end with the error number.
    std::fprintf(stderr, "%s: cannot read %s: %s\n", parts.program,
                 loaded.result.path.c_str(), loaded.result.reason.c_str());
    showMessageBox(nullptr, QString(), runtimeErrorQText(loaded.result.error, kLoadErrorSite),
                   QMessageBox::Critical);
    return loaded.result.error;
  }
  if (parts.beforeCardAccess && !parts.beforeCardAccess(parts.card.portAddress()))
    return 1;
  // What the program does is kept from here on: the record's first event comes before set-up
  // writes the card.
  StationOptions stationOptions{parts.program, TAVELOR_VERSION, parts.cardKind, parts.start};
  stationOptions.arguments = std::move(parts.arguments);
  stationOptions.timeFactor = parts.timeFactor;
  Station station(controller, std::move(stationOptions));
  station.recordStart(loaded);
  if (parts.withStationState)
    parts.withStationState(station.state());
  window.setStation(&station);

  // The way in from outside: the folder's control socket (the first program there only) and
  // the lab's broker when asked for; every record event goes out to both.
  ControllerTarget target(
      controller, parts.cardKind, [] { return QApplication::activeModalWidget() != nullptr; },
      &station);
  RemoteControl remote(target, parts.program);
  remote.setReportListener([&station](const std::string &line) { station.noteLine(line); });
  if (!parts.firstInFolder || parts.firstInFolder())
    remote.listen(controller.startupDirectory());
  if (parts.mqtt && !parts.mqtt->url.empty())
    remote.startMqtt(*parts.mqtt);
  station.record().setListener(
      [&remote](std::string_view line) { remote.eventLine(std::string(line)); });

  window.setupMainWindow();
  window.show();
  if (parts.afterShow)
    parts.afterShow(window);
  QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
  app.exec();
  controller.finish();
  station.record().setListener({});
  window.setStation(nullptr);
  return 0;
}

} // namespace tavelor
