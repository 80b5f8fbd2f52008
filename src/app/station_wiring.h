#pragma once
// What every program builds around its controller once the configuration file is read: the
// station (record, state file), the remote control on the folder's socket and the broker,
// and the parts that attach to them; shared by the window programs and the one without a
// screen, which differ only in their view.
#include <functional>
#include <memory>

#include <QMetaObject>

#include "app/app_parts.h"
#include "cycle/controller.h"
#include "station/record_events.h"
#include "station/wall_clock.h"


namespace tavelor {

class ControllerTarget;
class QueueHost;
class ExitSignals;
class RemoteControl;
class WebServer;

class StationWiring {
public:
  // Records the start and gives the parts the station; `modalOpen` says that a dialog of the
  // program's own is open, which refuses requests meanwhile.
  StationWiring(Controller &controller, AppParts &parts, const LoadOutcome &loaded,
                std::function<bool()> modalOpen);
  ~StationWiring();
  StationWiring(const StationWiring &) = delete;
  StationWiring &operator=(const StationWiring &) = delete;

  Station &station() { return *station_; }
  // The run queue, for the windows that show it.
  QueueHost &queue() { return *queue_; }
  // The program ends: the card left safe when asked for, the controller finishes (the
  // record's stop and exit, the state file), then the parts let go of the station.
  void finish();

private:
  Controller &controller_;
  AppParts &parts_;
  std::unique_ptr<Station> station_;
  SystemWallClock wallClock_;
  std::unique_ptr<QueueHost> queue_;
  QMetaObject::Connection alarmPoll_; // the alarms' share of the queue's check
  std::unique_ptr<ControllerTarget> target_;
  std::unique_ptr<RemoteControl> remote_;
  // The page (--http), for the first program in the folder only, as the socket: both hand out
  // its token.
  std::unique_ptr<WebServer> page_;
  // SIGTERM, SIGINT, SIGHUP end the event loop, and the shutdown runs as after Exit.
  std::unique_ptr<ExitSignals> signals_;
  // The alarms' look at the record's and the state file's health and at the alarm program.
  ExitCause exitCause_;
  bool finished_ = false;
};

} // namespace tavelor
