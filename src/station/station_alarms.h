#pragma once
// The station's alarms: their causes, from what the controller, the card's link, the record,
// the state file and the volume meter tell; their settings in tavelor-alarms.json; and the
// lab's alarm program at each raise.  Observes the controller after the station, so that the
// volume it reads is the meter's of the same moment and an alarm's event follows the one
// that caused it.
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cycle/controller.h"
#include "station/alarm_board.h"
#include "station/alarm_command.h"
#include "station/run_record.h"
#include "station/volume_meter.h"

namespace tavelor {

// Whether the record and the state file can be written, told from their threads and taken by
// the alarms on the program's loop.
class WriteFailures {
public:
  enum Which : std::size_t { kRecord, kState };
  void set(Which which, bool failing, std::string_view why = {});
  // Whether either fails, and why the first of them does.
  bool failing(std::string &why) const;

private:
  mutable std::mutex mutex_;
  std::array<bool, 2> failing_{};
  std::array<std::string, 2> why_;
};

struct StationAlarmsOptions {
  std::string program;      // "tavelor-sim", for the error lines
  std::string alarmCommand; // --alarm-command; empty: none
  // What the alarm program is told besides the alarm (TAVELOR_STATION and the like).
  std::vector<std::pair<std::string, std::string>> environment;
  SteadyNow now = [] { return std::chrono::steady_clock::now(); };
  // A line for the error stream and the station window.
  std::function<void(const std::string &line)> report = {};
};

// The setting requests change, each optional.
struct AlarmChange {
  AlarmKind kind;
  std::optional<bool> enabled;
  std::optional<double> limit;
};

class StationAlarms final : public ControllerObserver {
public:
  // Reads the settings from the folder's file (a damaged one: a line, the defaults, the file
  // kept as .damaged before the first save replaces it).
  StationAlarms(Controller &controller, RunRecord &record, const VolumeMeter &meter,
                const WriteFailures &writing, StationAlarmsOptions options);
  ~StationAlarms() override;
  StationAlarms(const StationAlarms &) = delete;
  StationAlarms &operator=(const StationAlarms &) = delete;

  AlarmBoard &board() { return board_; }
  const AlarmBoard &board() const { return board_; }
  // The causes the station does not see itself (the queue's), for their owners to set; without
  // a text the alarm tells what its name means.
  void setCondition(AlarmKind kind, bool present, std::string_view text = {});
  AckResult acknowledge(AlarmKind kind, std::string_view by) {
    return board_.acknowledge(kind, by);
  }
  // Applies and saves the change; an error (nothing changed) for a limit not above 0 or one
  // the alarm does not have, or a file that cannot be written (then the change holds until
  // the program ends).
  std::string change(const AlarmChange &change, std::string_view by);
  // After every change of the active list (the MQTT topic, the page).
  void setChangedListener(std::function<void()> listener) { changed_ = std::move(listener); }

  // The causes that do not come from the controller.
  void cardLink(CardLink state, std::string_view card);
  void setExitBySignal(std::string_view signal) { exitSignal_ = signal; }

  // From the program's loop: what other threads told, the volume after a reset, and the
  // alarm program's end and limit.
  void poll();

  // "none", or the active alarms: "card_lost, valve_late (acknowledged)".
  std::string activeLine() const;

  // ControllerObserver
  void onProbe(std::uint16_t address, bool answers) override;
  void onRunStarted() override;
  void onValve(const ValveEvent &event) override;
  void onRunStopped(StopCause cause, std::uint32_t cyclesCompleted) override;
  void onOutputs(std::uint16_t dacCount, bool rotating) override;

private:
  void checkVolume();
  void raised(AlarmKind kind, const std::string &text);

  Controller &controller_;
  RunRecord &record_;
  const VolumeMeter &meter_;
  StationAlarmsOptions options_;
  std::string folder_;
  std::optional<DamagedState> damaged_;
  AlarmBoard board_;
  std::unique_ptr<AlarmCommand> command_;
  std::function<void()> changed_;
  std::string exitSignal_;
  bool probedAtStart_ = false;
  // The card's link was lost while a cycle ran: the stop that follows is the program's own.
  bool lostWhileRunning_ = false;
  const WriteFailures &writing_;
};

// Whether a stop was someone's: the Stop command or the pump's stop from the operator, a
// request or the queue, or an exit that was asked for.  An exit by a signal, or the cycle's
// own stop (`by` "cycle": a network card's link lost), is not.
bool stopWasAskedFor(StopCause cause, std::string_view by, bool exitBySignal);

} // namespace tavelor
