/*
 * Turns things that happened into entries for the run record. Each event function names the
 * entry's kind, adds its fields in a fixed order and returns the finished RecordEvent by value;
 * storing it is left to the caller, as CycleRecorder does by passing it to RunRecord. The name
 * functions supply the words for sources, directions, modes and fields, and speed and valve
 * entries share one helper for their timing. No state is kept between calls, so numbers such as
 * the cycle or the valve position must already be up to date when they are passed in.
 */
#include "cycle/record_events.h"

#include <string>

#include "cycle/dac_volts.h"

namespace tavelor {
namespace {

constexpr int kMinuteDecimals = 6; // 0.06 ms
constexpr int kLateDecimals = 1;
constexpr int kVoltDecimals = 4;
constexpr int kVolumeDecimals = 4;

// Adds three fields or none: without a timing the entry has no due, at or late_ms, rather than
// zeros that would read as a step due at the start of the cycle.
void addTiming(RecordEvent &event, const std::optional<CycleTiming> &timing) {
  if (!timing)
    return;
  // The lateness comes from the unrounded minutes, not from the two values as recorded. Due at 1.5
  // and done at 1.5004 gives 0.0004 * 60000 = 24.0 ms.
  event.fixed("due", timing->dueMinutes, kMinuteDecimals)
      .fixed("at", timing->atMinutes, kMinuteDecimals)
      .fixed("late_ms", (timing->atMinutes - timing->dueMinutes) * 60000.0, kLateDecimals);
}

} // namespace

std::string_view sourceName(RecordSource source) {
  switch (source) {
  case RecordSource::kCycle: return "cycle";
  case RecordSource::kManual: return "manual";
  case RecordSource::kTyped: return "typed";
  case RecordSource::kFast: return "fast";
  case RecordSource::kFastEnd: return "fast_end";
  case RecordSource::kMode: return "mode";
  case RecordSource::kMethod: return "method";
  case RecordSource::kRotation: return "rotation";
  case RecordSource::kCalibration: return "calibration";
  case RecordSource::kSetup: return "setup";
  }
  // Reached only by a value outside the listed sources. With no default in the switch, a compiler
  // can still warn when a new source has no name.
  return "other";
}

// Returns a string rather than a view because a value that is neither left nor right is given as
// its number, text that has to be built here.
std::string directionName(Direction direction) {
  if (direction == kLeft)
    return "left";
  if (direction == kRight)
    return "right";
  return std::to_string(direction);
}

std::string outputModeName(OutputMode mode) {
  if (mode == kModeVoltage)
    return "voltage";
  if (mode == kModePumpSpeed)
    return "speed";
  if (mode == kModeVolume)
    return "volume";
  return std::to_string(mode);
}

std::string_view editFieldName(int editId) {
  switch (editId) {
  case id::kCycleEdit: return "cycle";
  case id::kValve1Edit: return "valve1";
  case id::kValve2Edit: return "valve2";
  case id::kSpeedEdit: return "speed";
  case id::kPumpEdit: return "pump";
  case id::kDescriptionEdit: return "description";
  default: return "other";
  }
}

RecordEvent startEvent(const StartInfo &info) {
  RecordEvent event("start");
  event.utf8("program", info.program)
      .utf8("version", info.version)
      .utf8("card", info.card)
      .integer("address", info.address)
      .utf8("folder", info.folder)
      .boolean("config_found", info.configFound)
      .integer("load_error", info.loadError);
  return event;
}

RecordEvent interfaceEvent(InterfaceCheck when, std::uint16_t address, bool ready) {
  RecordEvent event("interface");
  event.utf8("when", when == InterfaceCheck::kStart ? "start" : "setup")
      .integer("address", address)
      .boolean("ready", ready);
  return event;
}

RecordEvent runEvent(int slot, int number, std::string_view name, const MethodRecord &method,
                     const DeviceSettings &live) {
  RecordEvent event("run");
  // The five schedule texts go in as the method holds them, before any parsing, so entries that
  // parseEventList would drop still show. The name and these texts are one character per byte,
  // hence latin1. The factors come from the live settings, not from the method.
  event.integer("slot", slot)
      .integer("number", number)
      .latin1("name", name)
      .latin1("cycle", method.cycleText.view())
      .latin1("valve1", method.valve1Text.view())
      .latin1("valve2", method.valve2Text.view())
      .latin1("pump", method.pumpText.view())
      .latin1("speed", method.speedText.view())
      .utf8("direction", directionName(method.direction.get()))
      .utf8("mode", outputModeName(method.outputMode.get()))
      .real("speed_factor", live.speedFactor.toDouble())
      .real("volume_factor", live.volumeFactor.toDouble());
  return event;
}

RecordEvent speedEvent(RecordSource source, int index, double value, OutputMode mode,
                       std::uint16_t dacCount, const std::optional<CycleTiming> &timing) {
  RecordEvent event("speed");
  // The volts are worked out from the DAC count, not from the value, so they show what the card
  // was given. What the value measures depends on the mode recorded beside it.
  event.utf8("source", sourceName(source))
      .integer("index", index)
      .real("value", value)
      .utf8("mode", outputModeName(mode))
      .integer("dac", dacCount)
      .fixed("volts", dacVolts(dacCount), kVoltDecimals);
  addTiming(event, timing);
  return event;
}

RecordEvent valveEvent(int valve, RecordSource source, const std::optional<CycleTiming> &timing,
                       int position) {
  RecordEvent event("valve");
  event.integer("valve", valve).utf8("source", sourceName(source));
  addTiming(event, timing);
  // The position follows the optional timing. CycleRecorder steps the valve first and passes the
  // result, so it belongs to the state after this pulse.
  event.integer("position", position);
  return event;
}

RecordEvent restartEvent(int cycle) {
  RecordEvent event("restart");
  // The number of the cycle now beginning: CycleRecorder counts up before the call, so the first
  // restart records 2.
  event.integer("cycle", cycle);
  return event;
}

RecordEvent stopEvent(StopHow how, int cyclesCompleted, double runVolumeMl) {
  RecordEvent event("stop");
  // Any cause other than the first two is recorded as exit. The cycles are completed ones: a run
  // stopped during its third cycle has 2.
  event.utf8("how", how == StopHow::kStop           ? "Stop"
                    : how == StopHow::kRotatingStop ? "Rotating stop"
                                                    : "exit")
      .integer("cycles", cyclesCompleted)
      .fixed("volume_ml", runVolumeMl, kVolumeDecimals);
  return event;
}

RecordEvent rotationEvent(bool rotating) {
  RecordEvent event("rotation");
  event.boolean("rotating", rotating);
  return event;
}

RecordEvent directionEvent(Direction direction) {
  RecordEvent event("direction");
  event.utf8("direction", directionName(direction));
  return event;
}

RecordEvent fastEvent(std::uint16_t dacCount) {
  RecordEvent event("fast");
  event.integer("dac", dacCount).fixed("volts", dacVolts(dacCount), kVoltDecimals);
  return event;
}

RecordEvent editEvent(int editId, std::string_view text) {
  RecordEvent event("edit");
  event.utf8("field", editFieldName(editId)).latin1("text", text);
  return event;
}

RecordEvent methodEvent(MethodAction action, int slot, int number, std::string_view name) {
  RecordEvent event("method");
  event.utf8("action", action == MethodAction::kSelect   ? "select"
                       : action == MethodAction::kInsert ? "insert"
                                                         : "delete")
      .integer("slot", slot)
      .integer("number", number)
      .latin1("name", name);
  return event;
}

RecordEvent saveEvent(std::string_view path, int error) {
  RecordEvent event("save");
  event.utf8("path", path).integer("error", error);
  return event;
}

RecordEvent exitEvent() { return RecordEvent("exit"); }

RecordEvent cardEvent(std::string_view state, std::string_view card) {
  RecordEvent event("card");
  event.utf8("state", state);
  event.utf8("card", card);
  return event;
}

RecordEvent gapEvent(std::uint64_t lost) {
  RecordEvent event("gap");
  // The count is passed on as a signed 64-bit number, which leaves values up to 2^63 - 1
  // unchanged.
  event.integer("lost", static_cast<std::int64_t>(lost));
  return event;
}

} // namespace tavelor
