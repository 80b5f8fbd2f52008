#pragma once
// What the control socket and the MQTT bridge drive: the program's controller, seen through one
// operation per request. Every operation is called on the thread that owns the controller (the
// UI thread), one at a time, and must do exactly what the key, button or menu command named
// beside it does, through the same code, so that a request gives the same card accesses as its
// key. The texts handed in and out are the stored 8-bit texts (Latin-1), never UTF-8.
//
// The request layer checks before it calls: parameters are of the right type and range, and no
// operation that changes anything is called while `modalOpen()` is true (the keys do not act
// then either). `status`, `methods` and `method` are asked at any time.
//
// No operation ever opens a message box: where the key would get one, the operation hands its
// text back and the request is answered with it as an error.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "model/ids.h"
#include "station/run_queue.h"

namespace tavelor {

// What the station window adds to the main window's values.
struct RemoteStationStatus {
  bool rotating = false; // the card's rotation latch
  int cycle = 0;         // the running cycle's number from 1; 0 when none runs
  double runVolumeMl = 0;
  double totalVolumeMl = 0;
  std::array<int, 2> positionCounts{}; // each valve's count of positions
  std::vector<std::string> notices;    // the window's lines: failures, oldest first
};

// What a message box would have shown, in a program without a screen.
struct RemoteNotice {
  std::string text;     // the box's bytes
  std::string time;     // UTC, "2026-12-25T05:40:14Z"
  std::string severity; // "error", "warning", "info"
};

// An alarm as the requests show it: its setting, and whether it is active.
struct RemoteAlarm {
  std::string name; // "card_lost", ...
  bool enabled = true;
  std::optional<double> limit; // valve_late: ms, volume: ml
  std::string limitKey;        // "limit_ms", "limit_ml"; empty for an alarm without one
  bool active = false;
  bool acknowledged = false;
  bool causeGone = false;
  std::string text; // as it was raised (UTF-8)
};

struct RemoteStatus {
  RunState runState = kStopped; // 201 cycle running, 202 stopped, 204 rotating by hand
  int slot = 0;                 // currentIndex
  std::string name;             // the current slot's name
  double elapsedMinutes = 0;    // minutes since the cycle started; 0 when no cycle runs
  int speedIndex = 0;
  double value = 0; // the speeds entry at speedIndex, in the method's unit
  int dacCount = 0; // the last DAC count written
  double volts = 0; // that count as volts (dacVolts)
  Direction direction = kRight;
  OutputMode outputMode = kModeVoltage;
  std::optional<std::array<int, 2>> valvePositions; // expected positions, when they are kept
  std::string cardKind;                             // "simulated", "ports", ...
  int cardAddress = 0;                              // portAddress
  bool probeOk = false;                             // the last identification read found the card
  double runMinutes = 0;                            // minutes since Run; 0 when no cycle runs
  std::optional<RemoteStationStatus> station = {};  // when a station is kept
  std::string httpUrl = {};                // the page's address without its token; empty: no page
  std::vector<RemoteNotice> notices = {};  // oldest first; only a program without a screen has any
  std::optional<QueueContents> queue = {}; // the run queue, when the program keeps one
  // alarms
  std::optional<std::vector<RemoteAlarm>> alarms = {}; // the active ones, when a station is kept
};

struct RemoteMethodList {
  std::vector<std::string> names; // names[s] is slot s's name; size() is lastIndex + 1
  int current = 0;                // currentIndex
};

struct RemoteMethodFields {
  std::string name;
  Direction direction = kRight;
  OutputMode outputMode = kModeVoltage;
  std::string cycleText, valve1Text, valve2Text, pumpText, speedText, description;
};

// `chart`: the time chart as the window draws it, in a rectangle of the asker's: its levels
// and the plot's lines (valve marks and profile steps, in drawing order, not clipped).
struct RemoteChart {
  int left = 0, top = 0, right = 0, bottom = 0;
  int y1 = 0, y2 = 0, bandTop = 0;       // the valves' baselines and the band's top
  double cycleMinutes = 0;               // the schedule's, for the cursor's column
  std::vector<std::array<int, 4>> lines; // x0, y0, x1, y1
};

// The six edit fields, by their identifiers.
enum class RemoteField : int {
  Cycle = id::kCycleEdit,
  Valve1 = id::kValve1Edit,
  Valve2 = id::kValve2Edit,
  Speed = id::kSpeedEdit,
  Pump = id::kPumpEdit,
  Description = id::kDescriptionEdit,
};

// The box a changing operation's key would have shown: its text and, when the box reports one,
// the runtime error number. Nothing when the operation did what it was asked.
struct RemoteFailure {
  std::string text;
  std::optional<int> error;
};
using RemoteOutcome = std::optional<RemoteFailure>;

// The two calibration factors as the Calibration dialog shows them (four decimals, at most 20
// characters), and after `calibration.set` the names of the texts it did not take.
struct RemoteCalibration {
  std::string speedFactor, volumeFactor;
  std::vector<std::string> kept; // "speed_factor", "volume_factor"
};

// The card's address in force, the eight the Interface setup dialog lists, and whether the card
// answered the last identification read; after `interface.set`, the pick's own answer (nothing
// while a network card has not answered yet).
struct RemoteInterface {
  int address = 0;
  std::vector<int> addresses;
  bool probeOk = false;
  std::optional<bool> answered;
};

// The five texts of "Working data" in its field order; a text not given stays as the dialog
// shows it.
using RemoteWorkingTexts = std::array<std::optional<std::string>, 5>;

class RemoteTarget {
public:
  virtual ~RemoteTarget() = default;

  // True while a dialog of the program is open: changing requests are refused then.
  virtual bool modalOpen() const = 0;

  // `status`: the run state and the values the main window shows; changes nothing.
  virtual RemoteStatus status() const = 0;
  // `methods`: the slots' names and the current slot, as the Methods menu lists them.
  virtual RemoteMethodList methods() const = 0;
  // `method.get`: the stored method of a slot (0 .. lastIndex), or the working method with the
  // texts as they stand in the edit fields when `slot` is empty. Empty for a slot above lastIndex.
  virtual std::optional<RemoteMethodFields> method(std::optional<int> slot) const = 0;

  // `method.select`: menu command methodEntryId(slot) (419 - slot); slot is 0 .. lastIndex.
  virtual RemoteOutcome selectMethod(int slot) = 0;
  // `method.set`: the edit field `field` (962 .. 967) takes `text` as if the operator had typed
  // it (its modified flag set, at most 100 characters), then a command message with the field's
  // identifier runs the text binding: the same copy into workingMethod, the same prepareSchedule
  // and card writes, the same chart redraw as typing.
  virtual RemoteOutcome setField(RemoteField field, const std::string &text) = 0;
  // `run`: command 201 (the Run button, Ctrl+R).
  virtual RemoteOutcome run() = 0;
  // `stop`: command 202 (the Stop button, Ctrl+S, Esc).
  virtual RemoteOutcome stop() = 0;
  // `rotation.start`: command 204 ("Rotating s&tart").
  virtual RemoteOutcome rotationStart() = 0;
  // `rotation.stop`: command 205 ("Rotating st&op").
  virtual RemoteOutcome rotationStop() = 0;
  // `direction.set`: command 206 ("&Left direction") for kLeft, 207 ("Ri&ght direction") for
  // kRight.
  virtual RemoteOutcome setDirection(Direction direction) = 0;
  // `speed.next`: command 208 (speed Next button, F9).
  virtual RemoteOutcome nextSpeed() = 0;
  // `fast`: command 209 (">>" button, F10).
  virtual RemoteOutcome fastRotation() = 0;
  // `valve.step`: command 210 for valve 1 (F11), 211 for valve 2 (F12).
  virtual RemoteOutcome stepValve(int valve) = 0;
  // `output_mode.set`: command 301, 302 or 303 of the Options menu.
  virtual RemoteOutcome setOutputMode(OutputMode mode) = 0;
  // `config.write`: command 101 ("&Config write" of the File menu); a failed write is the
  // runtime error box's text and number.
  virtual RemoteOutcome writeConfig() = 0;

  // The dialogs' operations: each runs its menu command with the dialog's answer given instead
  // of asked, through the code that follows the dialog's OK.
  // `method.insert`: command 401 ("&Insert method") with `name` typed and OK.  Ten methods: the
  // "Too many methods" box's text.
  virtual RemoteOutcome insertMethod(const std::string &name) = 0;
  // `method.delete`: command 402 ("&Delete method") with `number` typed and OK; a number that
  // deletes nothing (silently, in the dialog) is a failure that says why.
  virtual RemoteOutcome deleteMethod(const std::string &number) = 0;
  // `calibration.get`: the texts the Calibration dialog would open with.
  virtual RemoteCalibration calibration() const = 0;
  // `calibration.set`: command 502 with the texts given, and OK; `after` is the factors now in
  // force and the texts not taken.
  virtual RemoteOutcome setCalibration(const std::optional<std::string> &speedFactor,
                                       const std::optional<std::string> &volumeFactor,
                                       RemoteCalibration &after) = 0;
  // `interface.get`: the address in force and the dialog's list.
  virtual RemoteInterface interface() const = 0;
  // `interface.set`: command 501, `address` (one of the list's) picked, and OK.
  virtual RemoteOutcome setInterface(int address, RemoteInterface &after) = 0;
  // `working_data.set`: command 203 ("&Working data") with the texts given, and OK.
  virtual RemoteOutcome setWorkingData(const RemoteWorkingTexts &texts) = 0;

  // The station's operations, as its window does them (no question asked).  Each gives an
  // empty text when done, else why not ("position must be 1 to 10"); a target that keeps no
  // station refuses them all.
  // `station.position.set`: the valve (1 or 2) is at `position`.
  virtual std::string setValvePosition(int /*valve*/, int /*position*/) { return kNoStation; }
  // `station.positions.set`: the valve has `positions` positions.
  virtual std::string setValvePositionCount(int /*valve*/, int /*positions*/) { return kNoStation; }
  // `station.volume.reset`: the total volume starts again from 0.
  virtual std::string resetTotalVolume() { return kNoStation; }

  // `chart`: the working method's chart in the rectangle (left, top)-(right, bottom); nothing
  // where the target draws none.
  virtual std::optional<RemoteChart> chart(int /*left*/, int /*top*/, int /*right*/,
                                           int /*bottom*/) const {
    return std::nullopt;
  }
  // Who asks for the operations that follow, as the record names it ("socket:<user>", "mqtt",
  // "web"), and the name the sender claimed for itself, if any.
  virtual void requestFrom(std::string_view /*by*/, std::string_view /*claimedBy*/) {}
  // `web.url`: the page's address with its token; empty when no page is served.
  virtual std::string webUrl() const { return {}; }

  // The run queue's requests, as its window does them: each gives an empty text when done,
  // else why not; a target that keeps no queue refuses them all.  Entries come checked for
  // their shape only (queue_file.h); the queue checks their methods and start times.
  virtual std::string queueAdd(QueueEntry /*entry*/) { return kNoQueue; }
  virtual std::string queueSet(std::vector<QueueEntry> /*entries*/) { return kNoQueue; }
  virtual std::string queueRemove(std::size_t /*index*/) { return kNoQueue; }
  virtual std::string queueClear() { return kNoQueue; }
  virtual std::string queueStart() { return kNoQueue; }
  virtual std::string queuePause() { return kNoQueue; }
  virtual std::string queueResume() { return kNoQueue; }
  virtual std::string queueSkip() { return kNoQueue; }
  // alarms
  // `alarm.get`: every alarm, in the order of their kinds; empty where no station is kept.
  virtual std::vector<RemoteAlarm> alarms() const { return {}; }
  // `alarm.set`: the alarm `name` on or off and its limit, each when given, saved; an empty
  // text when done, else why not.
  virtual std::string setAlarm(const std::string & /*name*/, std::optional<bool> /*enabled*/,
                               std::optional<double> /*limit*/) {
    return kNoStation;
  }
  // `alarm.ack`: the active alarm `name` acknowledged by whoever asks; why not, else empty.
  virtual std::string acknowledgeAlarm(const std::string & /*name*/) { return kNoStation; }

  static constexpr const char *kNoStation = "no station is kept";
  static constexpr const char *kNoQueue = "no run queue is kept";
};

} // namespace tavelor
