#pragma once
// What the controller did, told as it happens to whoever keeps or shows it (the run record,
// the station window, the remote control).  Every call comes after the card work it reports;
// an observer never changes the controller and never touches the card.
#include <cstdint>
#include <string_view>

#include "model/config_file.h"
#include "model/ids.h"
#include "model/real6.h"

namespace tavelor {

// Where a valve step came from (the cycle or a hand control), and why a speed was written: the
// cycle's step, Next by hand, a typed text, fast rotation and the write that ends it, an output
// mode, another method, the pump turning on or off, new calibration factors at their first
// write, and the first write at set-up.
enum class EventSource {
  kCycle,
  kManual,
  kTyped,
  kFast,
  kFastEnd,
  kMode,
  kMethod,
  kRotation,
  kCalibration,
  kSetup,
};
enum class StopCause { kStop, kRotatingStop, kExit };
enum class MethodChange { kSelect, kInsert, kDelete };

// A speed taken into force: by the cycle (with the entry's due time and the tick's time, in
// minutes), by hand, or a new DAC count written for another reason (the source says which).
struct SpeedEvent {
  EventSource source;
  std::int16_t index;
  Real6 value;
  OutputMode mode;
  std::uint16_t dacCount;
  Real6 due; // cycle only
  Real6 at;  // cycle only
};

// One valve's step (a pulse that steps both valves gives two).
struct ValveEvent {
  EventSource source;
  int valve; // 1 or 2
  Real6 due; // cycle only
  Real6 at;  // cycle only
};

class ControllerObserver {
public:
  virtual ~ControllerObserver() = default;
  virtual void onProbe(std::uint16_t /*address*/, bool /*answers*/) {}
  // Run: the working method and the settings are the controller's at this moment.
  virtual void onRunStarted() {}
  virtual void onSpeed(const SpeedEvent &) {}
  virtual void onValve(const ValveEvent &) {}
  // The cycle that now begins, 2 for the first restart.
  virtual void onRestart(std::uint32_t /*cycle*/) {}
  virtual void onRunStopped(StopCause, std::uint32_t /*cyclesCompleted*/) {}
  // Rotating by hand started or the pump stopped, other than by Run and Stop.
  virtual void onRotation(RunState) {}
  virtual void onDirection(Direction) {}
  virtual void onFast() {}
  // A field's text changed by the operator while a cycle runs: the text before, and now.
  virtual void onEdit(int /*fieldId*/, std::string_view /*before*/, std::string_view /*text*/) {}
  virtual void onMethod(MethodChange, int /*slot*/, std::string_view /*name*/) {}
  virtual void onSave(const ConfigResult &) {}
  // Every output write: the DAC count and whether the pump turns.
  virtual void onOutputs(std::uint16_t /*dacCount*/, bool /*rotating*/) {}
  // The settings changed: the output mode, the calibration factors (told once they differ),
  // the card's address.
  virtual void onOutputMode(OutputMode /*before*/, OutputMode /*now*/) {}
  virtual void onCalibration(const DeviceSettings & /*before*/, const DeviceSettings & /*now*/) {}
  virtual void onAddress(std::uint16_t /*before*/, std::uint16_t /*now*/) {}
  // The program ends; a running cycle was reported stopped just before.
  virtual void onExit() {}
};

} // namespace tavelor
