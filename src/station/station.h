#pragma once
// What the program keeps of what it did: the run record, the valves' expected positions and
// the volume pumped, kept in the state file.  It hears the controller as an observer and
// never delays it: the record and the state file are written by threads of their own, and a
// failure of either is one line on the error stream and in the station window.
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cycle/controller.h"
#include "station/record_events.h"
#include "station/run_queue.h"
#include "station/run_record.h"
#include "station/state_saver.h"
#include "station/station_alarms.h"
#include "station/station_notices.h"
#include "station/station_snapshot.h"
#include "station/station_state.h"
#include "station/volume_meter.h"

namespace tavelor {

struct StationOptions {
  std::string program; // "tavelor" or "tavelor-sim", for the record and the error lines
  std::string version;
  std::string cardKind; // "ports", "simulated", "labjack"
  // The program's start, on the clock of the --trace lines.
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::FILE *stream = stderr; // where failures are told; null: nowhere
  // The record's stamps; none: the wall clock and the steady clock from `start`.
  RecordClock recordClock = {};
  // Whether this program writes the state file: only the first in its folder does, so that
  // two programs never overwrite each other's positions; the other reads it and keeps its
  // valve positions and volume in memory only.
  bool keepsState = true;
  unsigned timeFactor = 1;                 // tavelor-sim's --speed
  std::vector<std::string> arguments = {}; // the command line after the program's name
  // --record-key: the record's chain is sealed with it; none: no seals.
  std::shared_ptr<const SealKey> recordKey = {};
  // The alarms' program (--alarm-command; empty: none), what it is told besides the alarm,
  // and the clock that spaces and limits it.
  std::string alarmCommand = {};
  std::vector<std::pair<std::string, std::string>> alarmEnvironment = {};
  SteadyNow alarmClock = [] { return std::chrono::steady_clock::now(); };
};

// A notice as the status lists it: the box's text, when it came (UTC, "2026-12-25T05:40:14Z")
// and its severity ("error", "warning", "info").
struct StationNotice {
  std::string text;
  std::string time;
  std::string severity;
};

class Station final : public ControllerObserver {
public:
  // Opens the record in records/ beside the configuration file and reads the state file
  // (removing what killed saves left of it, when it keeps the state); observes `controller`
  // until destroyed.
  Station(Controller &controller, StationOptions options);
  ~Station() override;
  Station(const Station &) = delete;
  Station &operator=(const Station &) = delete;

  // After the configuration file was read: the record's first event.
  void recordStart(const LoadOutcome &loaded);

  // The station window's read-outs.
  void fillSnapshot(StationSnapshot &snapshot) const;
  // The operator has looked at a valve; false, and nothing changed or recorded, for a valve or
  // a value outside its range.  Each change is a record event with the old and the new value.
  bool setValvePosition(int valve, int position);
  bool setValvePositionCount(int valve, int positions);
  void resetTotalVolume();
  // A network card's link changed: the record's `card` event and the line in the window (the
  // card has told the error stream already).
  void noteCardLink(CardLink state, std::string_view card, const std::string &line);
  // A line for the window that the error stream has had already (the remote control's).
  void noteLine(const std::string &line) { notices_.postQuietly(line); }
  // What a message box would have shown, in a program without a screen (the error stream
  // has had it): the record's notice event and an entry in the status's notices.
  void noteNotice(std::string_view severity, std::string_view text);
  const std::vector<StationNotice> &shownNotices() const { return shownNotices_; }
  // The run queue whose state the window shows; none: no queue line.
  void setQueue(const RunQueue *queue) { queue_ = queue; }
  // How the program ends, for the exit event: set before the controller finishes.
  void setExitCause(ExitCause cause) {
    alarms_->setExitBySignal(cause.signal);
    exitCause_ = std::move(cause);
  }

  RunRecord &record() { return *record_; }
  StationAlarms &alarms() { return *alarms_; }
  const StationAlarms &alarms() const { return *alarms_; }
  const StationNotices &notices() const { return notices_; }
  const StationState &state() const { return state_; }
  double runVolumeMl() const { return meter_.runMl(); }
  double totalVolumeMl() const { return meter_.totalMl(); }

  // ControllerObserver
  void onProbe(std::uint16_t address, bool answers) override;
  void onRunStarted() override;
  void onSpeed(const SpeedEvent &event) override;
  void onValve(const ValveEvent &event) override;
  void onRestart(std::uint32_t cycle) override;
  void onRunStopped(StopCause cause, std::uint32_t cyclesCompleted) override;
  void onRotation(RunState state) override;
  void onDirection(Direction direction) override;
  void onFast() override;
  void onEdit(int fieldId, std::string_view before, std::string_view text) override;
  void onMethod(MethodChange change, int slot, std::string_view name) override;
  void onSave(const ConfigResult &result) override;
  void onOutputs(std::uint16_t dacCount, bool rotating) override;
  void onOutputMode(OutputMode before, OutputMode now) override;
  void onCalibration(const DeviceSettings &before, const DeviceSettings &now) override;
  void onAddress(std::uint16_t before, std::uint16_t now) override;
  void onExit() override;

private:
  void saveState();
  // Records an event that an action caused, with who caused it.
  void recordAction(RecordEvent event);
  // How the program ends: by a signal it is nobody's the record can name.
  Origin exitOrigin() const;

  Controller &controller_;
  StationOptions options_;
  StationNotices notices_;
  WriteFailures writing_; // told by the record's and the saver's threads
  std::unique_ptr<RunRecord> record_;
  StationState state_;
  VolumeMeter meter_;
  std::unique_ptr<StateSaver> saver_;
  std::unique_ptr<StationAlarms> alarms_; // observes after the station
  std::optional<RecordEvent> stateReset_; // recorded after the start event
  const RunQueue *queue_ = nullptr;
  bool probedAtStart_ = false;
  bool ended_ = false;
  ExitCause exitCause_;
  static constexpr std::size_t kShownNotices = 100;
  std::vector<StationNotice> shownNotices_;
};

} // namespace tavelor
