#include "app/station_wiring.h"

#include <QCoreApplication>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/queue_host.h"
#include "model/run_names.h"
#include "app/web_page_start.h"
#include "remote/controller_target.h"
#include "remote/mqtt_options.h"
#include "remote/remote_control.h"
#include "runtime/exit_signals.h"
#include "station/station.h"
#include "web/web_options.h"
#include "web/web_server.h"

namespace tavelor {

namespace {

// The name the lab knows the station by: the broker's, else the host's.
std::string stationName(const AppParts &parts) {
  if (parts.mqtt && !parts.mqtt->station.empty())
    return parts.mqtt->station;
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0)
    return {};
  return host;
}

} // namespace

StationWiring::StationWiring(Controller &controller, AppParts &parts, const LoadOutcome &loaded,
                             std::function<bool()> modalOpen)
    : controller_(controller), parts_(parts) {
  // Only the first program in the folder writes the state file, opens the socket and joins
  // the broker.
  const bool firstInFolder = !parts.firstInFolder || parts.firstInFolder();
  StationOptions stationOptions{parts.program, TAVELOR_VERSION, parts.cardKind, parts.start};
  stationOptions.keepsState = firstInFolder;
  stationOptions.arguments = parts.arguments;
  stationOptions.timeFactor = parts.timeFactor;
  stationOptions.recordKey = parts.recordKey;
  stationOptions.alarmCommand = parts.alarmCommand;
  stationOptions.alarmEnvironment = {{"TAVELOR_STATION", stationName(parts)}};
  station_ = std::make_unique<Station>(controller, std::move(stationOptions));
  queue_ = std::make_unique<QueueHost>(controller, *station_, parts.program, firstInFolder,
                                       wallClock_, modalOpen);

  // The way in from outside: the folder's control socket and the lab's broker when asked for,
  // both for the first program there only (the broker knows a station by its client id, which
  // a second program would take from the first); every record event goes out to both, the
  // record's first one included.
  target_ = std::make_unique<ControllerTarget>(controller, parts.cardKind, std::move(modalOpen),
                                               station_.get());
  remote_ = std::make_unique<RemoteControl>(*target_, parts.program);
  target_->setQueue(&queue_->queue());
  station_->setQueue(&queue_->queue());
  Station &station = *station_;
  remote_->setReportListener([&station](const std::string &line) { station.noteLine(line); });
  const auto pageReport = [&station, &parts](const std::string &line) {
    std::fprintf(stderr, "%s: %s\n", parts.program, line.c_str());
    station.noteLine(line);
  };
  if (parts.web && parts.web->address) {
    if (firstInFolder) {
      page_ = startWebPage(*parts.web, *target_, *remote_, controller.startupDirectory(),
                           pageReport, parts.mqtt);
      // Where it is, for the one who started it (no failure: not a line of the station window).
      if (page_)
        std::fprintf(stderr,
                     "%s: page at %s (tavelor-ctl web-url prints the address that opens it)\n",
                     parts.program, page_->url().c_str());
    } else {
      pageReport("page: another program works in this folder; this one serves no page");
    }
  }
  if (firstInFolder)
    remote_->listen(controller.startupDirectory(), parts.socket);
  if (parts.mqtt && !parts.mqtt->url.empty()) {
    if (firstInFolder) {
      remote_->startMqtt(*parts.mqtt);
    } else {
      const std::string line =
          "MQTT: another program works in this folder; this one does not join the broker";
      std::fprintf(stderr, "%s: %s\n", parts.program, line.c_str());
      station.noteLine(line);
    }
  }
  RemoteControl &remote = *remote_;
  station.record().setListener([&remote, this](const RecordedEvent &event) {
    remote.recordEvent(event);
    if (page_)
      page_->eventLine(std::string(event.line));
  });

  // What the program does is kept from here on: the record's first event comes before set-up
  // writes the card.
  station.recordStart(loaded);
  queue_->addChangeListener([&remote] { remote.statusMayHaveChanged(); });
  // A queue cut by the last program's end is an alarm until it is resumed or cleared and the
  // alarm acknowledged.
  queue_->queue().setInterruptedListener([&station](bool interrupted) {
    station.alarms().setCondition(AlarmKind::kQueueInterrupted, interrupted);
  });
  queue_->restore();
  if (parts.withStationState)
    parts.withStationState(station.state());
  if (parts.attach)
    parts.attach(&controller, &station);

  // The alarms' program is reaped and its limit kept, and the writers' failures are taken up,
  // at the queue's check: within a second, with no wake-up of their own.
  alarmPoll_ = QObject::connect(&queue_->checks(), &QTimer::timeout,
                                [&station] { station.alarms().poll(); });

  signals_ = std::make_unique<ExitSignals>();
  QObject::connect(signals_.get(), &ExitSignals::requested, [this](int signal) {
    exitCause_.signal = ExitSignals::signalName(signal);
    QCoreApplication::quit();
  });
}

StationWiring::~StationWiring() {
  finish();
  station_->setQueue(nullptr); // the queue goes first
}

void StationWiring::finish() {
  if (finished_)
    return;
  finished_ = true;
  QObject::disconnect(alarmPoll_);
  if (parts_.safeOnExit) {
    controller_.card().writeSafe();
    exitCause_.safeOutputs = true;
  }
  station_->setExitCause(exitCause_);
  controller_.finish();
  if (parts_.attach)
    parts_.attach(nullptr, nullptr);
  station_->record().setListener({});
}

} // namespace tavelor
