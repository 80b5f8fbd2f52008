#include "app/app_main.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

#include "cycle/controller.h"
#include "station/station.h"
#include "remote/controller_target.h"
#include "remote/remote_control.h"
#include "app/web_page_start.h"
#include "runtime/cycle_heartbeat.h"
#include "web/web_options.h"
#include "web/web_server.h"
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
  controller.setProber(parts.prober);
  CycleHeartbeat heartbeat(controller, parts.timerPeriodMs);
  if (parts.afterTick)
    QObject::connect(&heartbeat, &CycleHeartbeat::ticked, &app, parts.afterTick);
  MainWindow window(controller, {});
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
  // Only the first program in the folder writes the state file, opens the socket and joins
  // the broker.
  const bool firstInFolder = !parts.firstInFolder || parts.firstInFolder();
  StationOptions stationOptions{parts.program, TAVELOR_VERSION, parts.cardKind, parts.start};
  stationOptions.keepsState = firstInFolder;
  stationOptions.arguments = std::move(parts.arguments);
  stationOptions.timeFactor = parts.timeFactor;
  Station station(controller, std::move(stationOptions));

  // The way in from outside: the folder's control socket and the lab's broker when asked for,
  // both for the first program there only (the broker knows a station by its client id, which
  // a second program would take from the first); every record event goes out to both, the
  // record's first one included.
  ControllerTarget target(
      controller, parts.cardKind, [] { return QApplication::activeModalWidget() != nullptr; },
      &station);
  RemoteControl remote(target, parts.program);
  remote.setReportListener([&station](const std::string &line) { station.noteLine(line); });
  // The page, for the first program in the folder only, as the socket: both hand out its token.
  std::unique_ptr<WebServer> page;
  const auto pageReport = [&station, &parts](const std::string &line) {
    std::fprintf(stderr, "%s: %s\n", parts.program, line.c_str());
    station.noteLine(line);
  };
  if (parts.web && parts.web->address) {
    if (firstInFolder) {
      page = startWebPage(*parts.web, target, remote, controller.startupDirectory(), pageReport,
                          parts.mqtt);
      // Where it is, for the one who started it (no failure: not a line of the station window).
      if (page)
        std::fprintf(stderr, "%s: page at %s (tavelor-ctl web-url prints the address that opens it)\n",
                     parts.program, page->url().c_str());
    } else
      pageReport("page: another program works in this folder; this one serves no page");
  }
  if (firstInFolder)
    remote.listen(controller.startupDirectory(), parts.socket);
  if (parts.mqtt && !parts.mqtt->url.empty()) {
    if (firstInFolder) {
      remote.startMqtt(*parts.mqtt);
    } else {
      const std::string line = "MQTT: another program works in this folder; this one does not join the broker";
      std::fprintf(stderr, "%s: %s\n", parts.program, line.c_str());
      station.noteLine(line);
    }
  }
  station.record().setListener([&remote, &page](const RecordedEvent &event) {
    remote.recordEvent(event);
    if (page)
      page->eventLine(std::string(event.line));
  });

  // What the program does is kept from here on: the record's first event comes before set-up
  // writes the card.
  station.recordStart(loaded);
  if (parts.withStationState)
    parts.withStationState(station.state());
  window.setStation(&station);
  if (parts.attach)
    parts.attach(&controller, &station);

  window.setupMainWindow();
  window.show();
  if (parts.afterShow)
    parts.afterShow(window, controller);
  QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
  app.exec();
  controller.finish();
  if (parts.attach)
    parts.attach(nullptr, nullptr);
  station.record().setListener({});
  window.setStation(nullptr);
  return 0;
}

} // namespace tavelor
