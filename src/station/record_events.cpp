#include "station/record_events.h"

#include <string>

#include "card/dac_volts.h"
#include "station/record_json.h"

namespace tavelor {
namespace {

constexpr int kMinuteDecimals = 6; // 0.06 ms
constexpr int kLateDecimals = 1;
constexpr int kVoltDecimals = 4;
constexpr int kVolumeDecimals = 4;

void addTiming(RecordEvent &event, const std::optional<CycleTiming> &timing) {
  if (!timing)
    return;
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
  return "other";
}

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
      .integer("load_error", info.loadError)
      .utf8("address_hex", addressText(info.address))
      .integer("time_factor", info.timeFactor);
  std::string arguments = "[";
  if (info.arguments)
    for (const std::string &a : *info.arguments) {
      if (arguments.size() > 1)
        arguments += ',';
      appendJsonUtf8(arguments, a);
    }
  event.json("arguments", arguments + "]")
      .utf8("user", info.user)
      .utf8("host", info.host)
      .utf8("utc_offset", info.utcOffset)
      .utf8("mode", outputModeName(info.mode))
      .real("speed_factor", info.speedFactor)
      .real("volume_factor", info.volumeFactor);
  return event;
}

RecordEvent interfaceEvent(InterfaceCheck when, std::uint16_t address, bool ready) {
  RecordEvent event("interface");
  event.utf8("when", when == InterfaceCheck::kStart ? "start" : "setup")
      .integer("address", address)
      .boolean("ready", ready)
      .utf8("address_hex", addressText(address));
  return event;
}

RecordEvent runEvent(int slot, int number, std::string_view name, const MethodRecord &method,
                     const DeviceSettings &live, double handMl) {
  RecordEvent event("run");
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
      .real("volume_factor", live.volumeFactor.toDouble())
      .latin1("description", method.description.view())
      .fixed("hand_ml", handMl, kVolumeDecimals);
  return event;
}

RecordEvent speedEvent(RecordSource source, int index, double value, OutputMode mode,
                       std::uint16_t dacCount, const std::optional<CycleTiming> &timing) {
  RecordEvent event("speed");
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
  event.integer("position", position);
  return event;
}

RecordEvent restartEvent(int cycle) {
  RecordEvent event("restart");
  event.integer("cycle", cycle);
  return event;
}

RecordEvent stopEvent(StopHow how, int cyclesCompleted, double runVolumeMl, double runMinutes) {
  RecordEvent event("stop");
  event.utf8("how", how == StopHow::kStop           ? "Stop"
                    : how == StopHow::kRotatingStop ? "Rotating stop"
                                                    : "exit")
      .integer("cycles", cyclesCompleted)
      .fixed("volume_ml", runVolumeMl, kVolumeDecimals)
      .fixed("run_minutes", runMinutes, kMinuteDecimals);
  return event;
}

RecordEvent rotationEvent(bool rotating, double handMl) {
  RecordEvent event("rotation");
  event.boolean("rotating", rotating);
  if (!rotating)
    event.fixed("hand_ml", handMl, kVolumeDecimals);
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

RecordEvent saveEvent(std::string_view path, int error, std::string_view by) {
  RecordEvent event("save");
  event.utf8("path", path).integer("error", error).utf8("by", by);
  return event;
}

RecordEvent exitEvent(double handMl) {
  RecordEvent event("exit");
  if (handMl > 0)
    event.fixed("hand_ml", handMl, kVolumeDecimals);
  return event;
}

RecordEvent positionSetEvent(int valve, int oldPosition, int newPosition) {
  RecordEvent event("position_set");
  event.integer("valve", valve).integer("old", oldPosition).integer("new", newPosition);
  return event;
}

RecordEvent positionsEvent(int valve, int oldPositions, int newPositions, int position) {
  RecordEvent event("positions");
  event.integer("valve", valve)
      .integer("old", oldPositions)
      .integer("new", newPositions)
      .integer("position", position);
  return event;
}

RecordEvent volumeResetEvent(double oldMl) {
  RecordEvent event("volume_reset");
  event.fixed("old_ml", oldMl, kVolumeDecimals).fixed("new_ml", 0, kVolumeDecimals);
  return event;
}

RecordEvent stateResetEvent(std::string_view reason, std::string_view problem) {
  RecordEvent event("state_reset");
  event.utf8("reason", reason);
  if (!problem.empty())
    event.utf8("problem", problem);
  return event;
}

RecordEvent outputModeEvent(OutputMode oldMode, OutputMode newMode) {
  RecordEvent event("output_mode");
  event.utf8("old", outputModeName(oldMode)).utf8("new", outputModeName(newMode));
  return event;
}

RecordEvent calibrationEvent(double oldSpeed, double oldVolume, double newSpeed,
                             double newVolume) {
  RecordEvent event("calibration");
  event.real("old_speed_factor", oldSpeed)
      .real("old_volume_factor", oldVolume)
      .real("speed_factor", newSpeed)
      .real("volume_factor", newVolume);
  return event;
}

RecordEvent addressEvent(std::uint16_t oldAddress, std::uint16_t newAddress) {
  RecordEvent event("address");
  event.integer("old", oldAddress)
      .utf8("old_hex", addressText(oldAddress))
      .integer("new", newAddress)
      .utf8("new_hex", addressText(newAddress));
  return event;
}

RecordEvent cardEvent(std::string_view state, std::string_view card) {
  RecordEvent event("card");
  event.utf8("state", state);
  event.utf8("card", card);
  return event;
}

RecordEvent gapEvent(std::uint64_t lost) {
  RecordEvent event("gap");
  event.integer("lost", static_cast<std::int64_t>(lost));
  return event;
}

} // namespace tavelor
