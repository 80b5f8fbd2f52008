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
  event.fixed(RecordField::kDue, timing->dueMinutes, kMinuteDecimals)
      .fixed(RecordField::kAt, timing->atMinutes, kMinuteDecimals)
      .fixed(RecordField::kLateMs, (timing->atMinutes - timing->dueMinutes) * 60000.0, kLateDecimals);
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

RecordEvent startEvent(const StartInfo &info) {
  RecordEvent event(EventKind::kStart);
  event.utf8(RecordField::kProgram, info.program)
      .utf8(RecordField::kVersion, info.version)
      .utf8(RecordField::kCard, info.card)
      .integer(RecordField::kAddress, info.address)
      .utf8(RecordField::kFolder, info.folder)
      .boolean(RecordField::kConfigFound, info.configFound)
      .integer(RecordField::kLoadError, info.loadError)
      .utf8(RecordField::kAddressHex, addressText(info.address))
      .integer(RecordField::kTimeFactor, info.timeFactor);
  event.list(RecordField::kArguments, info.arguments ? *info.arguments : std::vector<std::string>{})
      .utf8(RecordField::kUser, info.user)
      .utf8(RecordField::kHost, info.host)
      .utf8(RecordField::kUtcOffset, info.utcOffset)
      .utf8(RecordField::kMode, outputModeName(info.mode))
      .real(RecordField::kSpeedFactor, info.speedFactor)
      .real(RecordField::kVolumeFactor, info.volumeFactor);
  return event;
}

RecordEvent interfaceEvent(InterfaceCheck when, std::uint16_t address, bool ready) {
  RecordEvent event(EventKind::kInterface);
  event.utf8(RecordField::kWhen, when == InterfaceCheck::kStart ? "start" : "setup")
      .integer(RecordField::kAddress, address)
      .boolean(RecordField::kReady, ready)
      .utf8(RecordField::kAddressHex, addressText(address));
  return event;
}

RecordEvent runEvent(int slot, int number, std::string_view name, const MethodRecord &method,
                     const DeviceSettings &live, double handMl) {
  RecordEvent event(EventKind::kRun);
  event.integer(RecordField::kSlot, slot)
      .integer(RecordField::kNumber, number)
      .latin1(RecordField::kName, name)
      .latin1(RecordField::kCycle, method.cycleText.view())
      .latin1(RecordField::kValve1, method.valve1Text.view())
      .latin1(RecordField::kValve2, method.valve2Text.view())
      .latin1(RecordField::kPump, method.pumpText.view())
      .latin1(RecordField::kSpeed, method.speedText.view())
      .utf8(RecordField::kDirection, directionName(method.direction.get()))
      .utf8(RecordField::kMode, outputModeName(method.outputMode.get()))
      .real(RecordField::kSpeedFactor, live.speedFactor.toDouble())
      .real(RecordField::kVolumeFactor, live.volumeFactor.toDouble())
      .latin1(RecordField::kDescription, method.description.view())
      .fixed(RecordField::kHandMl, handMl, kVolumeDecimals);
  return event;
}

RecordEvent speedEvent(RecordSource source, int index, double value, OutputMode mode,
                       std::uint16_t dacCount, const std::optional<CycleTiming> &timing) {
  RecordEvent event(EventKind::kSpeed);
  event.utf8(RecordField::kSource, sourceName(source))
      .integer(RecordField::kIndex, index)
      .real(RecordField::kValue, value)
      .utf8(RecordField::kMode, outputModeName(mode))
      .integer(RecordField::kDac, dacCount)
      .fixed(RecordField::kVolts, dacVolts(dacCount), kVoltDecimals);
  addTiming(event, timing);
  return event;
}

RecordEvent valveEvent(int valve, RecordSource source, const std::optional<CycleTiming> &timing,
                       int position) {
  RecordEvent event(EventKind::kValve);
  event.integer(RecordField::kValve, valve).utf8(RecordField::kSource, sourceName(source));
  addTiming(event, timing);
  event.integer(RecordField::kPosition, position);
  return event;
}

RecordEvent restartEvent(int cycle) {
  RecordEvent event(EventKind::kRestart);
  event.integer(RecordField::kCycle, cycle);
  return event;
}

RecordEvent stopEvent(StopHow how, int cyclesCompleted, double runVolumeMl, double runMinutes) {
  RecordEvent event(EventKind::kStop);
  event.utf8(RecordField::kHow, how == StopHow::kStop           ? "Stop"
                    : how == StopHow::kRotatingStop ? "Rotating stop"
                                                    : "exit")
      .integer(RecordField::kCycles, cyclesCompleted)
      .fixed(RecordField::kVolumeMl, runVolumeMl, kVolumeDecimals)
      .fixed(RecordField::kRunMinutes, runMinutes, kMinuteDecimals);
  return event;
}

RecordEvent rotationEvent(bool rotating, double handMl) {
  RecordEvent event(EventKind::kRotation);
  event.boolean(RecordField::kRotating, rotating);
  if (!rotating)
    event.fixed(RecordField::kHandMl, handMl, kVolumeDecimals);
  return event;
}

RecordEvent directionEvent(Direction direction) {
  RecordEvent event(EventKind::kDirection);
  event.utf8(RecordField::kDirection, directionName(direction));
  return event;
}

RecordEvent fastEvent(std::uint16_t dacCount) {
  RecordEvent event(EventKind::kFast);
  event.integer(RecordField::kDac, dacCount).fixed(RecordField::kVolts, dacVolts(dacCount), kVoltDecimals);
  return event;
}

RecordEvent editEvent(int editId, std::string_view text) {
  RecordEvent event(EventKind::kEdit);
  event.utf8(RecordField::kField, methodTextKey(editId)).latin1(RecordField::kText, text);
  return event;
}

RecordEvent methodEvent(MethodAction action, int slot, int number, std::string_view name) {
  RecordEvent event(EventKind::kMethod);
  event.utf8(RecordField::kAction, action == MethodAction::kSelect   ? "select"
                       : action == MethodAction::kInsert ? "insert"
                                                         : "delete")
      .integer(RecordField::kSlot, slot)
      .integer(RecordField::kNumber, number)
      .latin1(RecordField::kName, name);
  return event;
}

RecordEvent saveEvent(std::string_view path, int error, std::string_view by) {
  RecordEvent event(EventKind::kSave);
  event.utf8(RecordField::kPath, path).integer(RecordField::kError, error).utf8(RecordField::kBy, by);
  return event;
}

RecordEvent exitEvent(double handMl) {
  RecordEvent event(EventKind::kExit);
  if (handMl > 0)
    event.fixed(RecordField::kHandMl, handMl, kVolumeDecimals);
  return event;
}

RecordEvent positionSetEvent(int valve, int oldPosition, int newPosition) {
  RecordEvent event(EventKind::kPositionSet);
  event.integer(RecordField::kValve, valve).integer(RecordField::kOld, oldPosition).integer(RecordField::kNew, newPosition);
  return event;
}

RecordEvent positionsEvent(int valve, int oldPositions, int newPositions, int position) {
  RecordEvent event(EventKind::kPositions);
  event.integer(RecordField::kValve, valve)
      .integer(RecordField::kOld, oldPositions)
      .integer(RecordField::kNew, newPositions)
      .integer(RecordField::kPosition, position);
  return event;
}

RecordEvent volumeResetEvent(double oldMl) {
  RecordEvent event(EventKind::kVolumeReset);
  event.fixed(RecordField::kOldMl, oldMl, kVolumeDecimals).fixed(RecordField::kNewMl, 0, kVolumeDecimals);
  return event;
}

RecordEvent stateResetEvent(std::string_view reason, std::string_view problem) {
  RecordEvent event(EventKind::kStateReset);
  event.utf8(RecordField::kReason, reason);
  if (!problem.empty())
    event.utf8(RecordField::kProblem, problem);
  return event;
}

RecordEvent outputModeEvent(OutputMode oldMode, OutputMode newMode) {
  RecordEvent event(EventKind::kOutputMode);
  event.utf8(RecordField::kOld, outputModeName(oldMode)).utf8(RecordField::kNew, outputModeName(newMode));
  return event;
}

RecordEvent calibrationEvent(double oldSpeed, double oldVolume, double newSpeed,
                             double newVolume) {
  RecordEvent event(EventKind::kCalibration);
  event.real(RecordField::kOldSpeedFactor, oldSpeed)
      .real(RecordField::kOldVolumeFactor, oldVolume)
      .real(RecordField::kSpeedFactor, newSpeed)
      .real(RecordField::kVolumeFactor, newVolume);
  return event;
}

RecordEvent addressEvent(std::uint16_t oldAddress, std::uint16_t newAddress) {
  RecordEvent event(EventKind::kAddress);
  event.integer(RecordField::kOld, oldAddress)
      .utf8(RecordField::kOldHex, addressText(oldAddress))
      .integer(RecordField::kNew, newAddress)
      .utf8(RecordField::kNewHex, addressText(newAddress));
  return event;
}

RecordEvent cardEvent(CardLink state, std::string_view card) {
  RecordEvent event(EventKind::kCard);
  event.utf8(RecordField::kState, cardLinkName(state));
  event.utf8(RecordField::kCard, card);
  return event;
}

RecordEvent gapEvent(std::uint64_t lost) {
  RecordEvent event(EventKind::kGap);
  event.integer(RecordField::kLost, static_cast<std::int64_t>(lost));
  return event;
}

} // namespace tavelor
