/*
 * Turns plain values into events of the run record. A builder makes a RecordEvent of one kind and
 * adds its fields by chained calls, and the order of those calls is the order of the fields in the
 * JSON line. The adder chosen sets the encoding: latin1 for stored method texts and message box
 * bytes, utf8 for the program's own texts, fixed for measured amounts, real for factors. Several
 * optional fields are left out when they have no value, so a reader has to test for their
 * presence. No state is kept between calls, and addOrigin extends a finished event, which puts its
 * fields last.
 */
#include "station/record_events.h"

#include <string>

#include "card/dac_volts.h"
#include "station/record_json.h"

namespace tavelor {
namespace {

using F = RecordField;

// One step of the last place is 0.000001 * 60000 = 0.06 ms, finer than the 0.1 ms steps in which
// the lateness is written.
constexpr int kMinuteDecimals = 6; // 0.06 ms
constexpr int kLateDecimals = 1;
constexpr int kVoltDecimals = 4;
constexpr int kVolumeDecimals = 4;

// Without a timing nothing is added, so a step made outside the cycle's schedule carries none of
// the three fields instead of zeros.
void addTiming(RecordEvent &event, const std::optional<CycleTiming> &timing) {
  if (!timing)
    return;
  // The lateness is taken from the unrounded minutes: due 1.5 and at 1.50025 differ by 0.00025
  // minutes, which times 60000 is 15 ms. A step made early gives a negative number.
  event.fixed(F::kDue, timing->dueMinutes, kMinuteDecimals)
      .fixed(F::kAt, timing->atMinutes, kMinuteDecimals)
      .fixed(F::kLateMs, (timing->atMinutes - timing->dueMinutes) * 60000.0, kLateDecimals);
}

} // namespace

// The switch has no default label, so a compiler can warn when an enumerator has no case; a value
// without one falls through to "other". These words are written into the record, so changing one
// changes what readers of older records have to match.
std::string_view sourceName(RecordSource source) {
  switch (source) {
  case RecordSource::kCycle:
    return "cycle";
  case RecordSource::kManual:
    return "manual";
  case RecordSource::kTyped:
    return "typed";
  case RecordSource::kFast:
    return "fast";
  case RecordSource::kFastEnd:
    return "fast_end";
  case RecordSource::kMode:
    return "mode";
  case RecordSource::kMethod:
    return "method";
  case RecordSource::kRotation:
    return "rotation";
  case RecordSource::kCalibration:
    return "calibration";
  case RecordSource::kSetup:
    return "setup";
  }
  return "other";
}

// The views in `info` have to stay valid for the length of the call; the event keeps its values as
// strings of its own.
RecordEvent startEvent(const StartInfo &info) {
  RecordEvent event(EventKind::kStart);
  event.utf8(F::kProgram, info.program)
      .utf8(F::kVersion, info.version)
      .utf8(F::kCard, info.card)
      .integer(F::kAddress, info.address)
      .utf8(F::kFolder, info.folder)
      .boolean(F::kConfigFound, info.configFound)
      .integer(F::kLoadError, info.loadError)
      .utf8(F::kAddressHex, addressText(info.address))
      .integer(F::kTimeFactor, info.timeFactor);
  // A null `arguments` is written as an empty list, so the field is present either way.
  event.list(F::kArguments, info.arguments ? *info.arguments : std::vector<std::string>{})
      .utf8(F::kUser, info.user)
      .utf8(F::kHost, info.host)
      .utf8(F::kUtcOffset, info.utcOffset)
      .utf8(F::kMode, outputModeName(info.mode))
      .real(F::kSpeedFactor, info.speedFactor)
      .real(F::kVolumeFactor, info.volumeFactor);
  // The named event is returned, not the result of the chain: the adders return a reference, and
  // returning that would copy the event where this can move it.
  return event;
}

RecordEvent interfaceEvent(InterfaceCheck when, std::uint16_t address, bool ready) {
  RecordEvent event(EventKind::kInterface);
  event.utf8(F::kWhen, when == InterfaceCheck::kStart ? "start" : "setup")
      .integer(F::kAddress, address)
      .boolean(F::kReady, ready)
      .utf8(F::kAddressHex, addressText(address));
  return event;
}

// The texts, the direction and the mode come from the stored method, but both factors come from
// `live`, the settings in force when the run starts. The name and the method's texts are 8-bit and
// go through latin1. The volume pumped by hand is written even when it is 0, unlike in exitEvent.
RecordEvent runEvent(int slot, int number, std::string_view name, const MethodRecord &method,
                     const DeviceSettings &live, double handMl) {
  RecordEvent event(EventKind::kRun);
  event.integer(F::kSlot, slot)
      .integer(F::kNumber, number)
      .latin1(F::kName, name)
      .latin1(F::kCycle, method.cycleText.view())
      .latin1(F::kValve1, method.valve1Text.view())
      .latin1(F::kValve2, method.valve2Text.view())
      .latin1(F::kPump, method.pumpText.view())
      .latin1(F::kSpeed, method.speedText.view())
      .utf8(F::kDirection, directionName(method.direction.get()))
      .utf8(F::kMode, outputModeName(method.outputMode.get()))
      .real(F::kSpeedFactor, live.speedFactor.toDouble())
      .real(F::kVolumeFactor, live.volumeFactor.toDouble())
      .latin1(F::kDescription, method.description.view())
      .fixed(F::kHandMl, handMl, kVolumeDecimals);
  return event;
}

// The voltage is worked out from `dacCount`, not from `value`, so it describes the count that went
// with the change. Timing fields, when there are any, follow the voltage.
RecordEvent speedEvent(RecordSource source, int index, double value, OutputMode mode,
                       std::uint16_t dacCount, const std::optional<CycleTiming> &timing) {
  RecordEvent event(EventKind::kSpeed);
  event.utf8(F::kSource, sourceName(source))
      .integer(F::kIndex, index)
      .real(F::kValue, value)
      .utf8(F::kMode, outputModeName(mode))
      .integer(F::kDac, dacCount)
      .fixed(F::kVolts, dacVolts(dacCount), kVoltDecimals);
  addTiming(event, timing);
  return event;
}

RecordEvent valveEvent(int valve, RecordSource source, const std::optional<CycleTiming> &timing,
                       int position) {
  RecordEvent event(EventKind::kValve);
  event.integer(F::kValve, valve).utf8(F::kSource, sourceName(source));
  // Timing goes in between the source and the position, so the position stays the last field
  // whether or not the step was timed.
  addTiming(event, timing);
  event.integer(F::kPosition, position);
  return event;
}

RecordEvent restartEvent(int cycle) {
  RecordEvent event(EventKind::kRestart);
  event.integer(F::kCycle, cycle);
  return event;
}

RecordEvent stopEvent(StopHow how, int cyclesCompleted, double runVolumeMl, double runMinutes) {
  RecordEvent event(EventKind::kStop);
  // A value that is neither kStop nor kRotatingStop is written as "exit", so a new way to stop
  // needs its own branch here.
  event
      .utf8(F::kHow, how == StopHow::kStop           ? "Stop"
                     : how == StopHow::kRotatingStop ? "Rotating stop"
                                                     : "exit")
      .integer(F::kCycles, cyclesCompleted)
      .fixed(F::kVolumeMl, runVolumeMl, kVolumeDecimals)
      .fixed(F::kRunMinutes, runMinutes, kMinuteDecimals);
  return event;
}

RecordEvent rotationEvent(bool rotating, double handMl) {
  RecordEvent event(EventKind::kRotation);
  event.boolean(F::kRotating, rotating);
  // Only the end of a rotation has an amount to report; at the start the field is missing and
  // `handMl` is ignored.
  if (!rotating)
    event.fixed(F::kHandMl, handMl, kVolumeDecimals);
  return event;
}

RecordEvent directionEvent(Direction direction) {
  RecordEvent event(EventKind::kDirection);
  event.utf8(F::kDirection, directionName(direction));
  return event;
}

RecordEvent fastEvent(std::uint16_t dacCount) {
  RecordEvent event(EventKind::kFast);
  event.integer(F::kDac, dacCount).fixed(F::kVolts, dacVolts(dacCount), kVoltDecimals);
  return event;
}

RecordEvent editEvent(int editId, std::string_view text, std::string_view old) {
  RecordEvent event(EventKind::kEdit);
  event.utf8(F::kField, methodTextKey(editId)).latin1(F::kText, text).latin1(F::kOld, old);
  return event;
}

RecordEvent methodEvent(MethodAction action, int slot, int number, std::string_view name) {
  RecordEvent event(EventKind::kMethod);
  // Whatever is neither kSelect nor kInsert comes out as "delete", so a further action must be
  // added to this chain as well.
  event
      .utf8(F::kAction, action == MethodAction::kSelect   ? "select"
                        : action == MethodAction::kInsert ? "insert"
                                                          : "delete")
      .integer(F::kSlot, slot)
      .integer(F::kNumber, number)
      .latin1(F::kName, name);
  return event;
}

RecordEvent saveEvent(std::string_view path, int error) {
  RecordEvent event(EventKind::kSave);
  event.utf8(F::kPath, path).integer(F::kError, error);
  return event;
}

RecordEvent exitEvent(double handMl, const ExitCause &cause) {
  RecordEvent event(EventKind::kExit);
  // Zero, a negative amount and a NaN all fail this test and leave the field out.
  if (handMl > 0)
    event.fixed(F::kHandMl, handMl, kVolumeDecimals);
  // Reason and signal are added together, so a reader that finds the one can count on the other;
  // an ordinary exit has neither.
  if (!cause.signal.empty())
    event.utf8(F::kReason, "signal").utf8(F::kSignal, cause.signal);
  if (cause.safeOutputs)
    event.utf8(F::kOutputs, "safe");
  return event;
}

// The severity is one of the program's own words, while the text holds the message box's 8-bit
// bytes, hence the two encodings.
RecordEvent noticeEvent(std::string_view severity, std::string_view text) {
  RecordEvent event(EventKind::kNotice);
  event.utf8(F::kSeverity, severity).latin1(F::kText, text);
  return event;
}

RecordEvent positionSetEvent(int valve, int oldPosition, int newPosition) {
  RecordEvent event(EventKind::kPositionSet);
  event.integer(F::kValve, valve).integer(F::kOld, oldPosition).integer(F::kNew, newPosition);
  return event;
}

RecordEvent positionsEvent(int valve, int oldPositions, int newPositions, int position) {
  RecordEvent event(EventKind::kPositions);
  event.integer(F::kValve, valve)
      .integer(F::kOld, oldPositions)
      .integer(F::kNew, newPositions)
      .integer(F::kPosition, position);
  return event;
}

RecordEvent volumeResetEvent(double oldMl) {
  RecordEvent event(EventKind::kVolumeReset);
  // The new volume is the constant 0, written as plain 0 because trailing zeros and the point are
  // dropped.
  event.fixed(F::kOldMl, oldMl, kVolumeDecimals).fixed(F::kNewMl, 0, kVolumeDecimals);
  return event;
}

RecordEvent stateResetEvent(std::string_view reason, std::string_view problem) {
  RecordEvent event(EventKind::kStateReset);
  event.utf8(F::kReason, reason);
  if (!problem.empty())
    event.utf8(F::kProblem, problem);
  return event;
}

RecordEvent outputModeEvent(OutputMode oldMode, OutputMode newMode) {
  RecordEvent event(EventKind::kOutputMode);
  event.utf8(F::kOld, outputModeName(oldMode)).utf8(F::kNew, outputModeName(newMode));
  return event;
}

// The new factors use the same keys as in the start and run events, so a reader can follow the
// factors in force by one pair of keys; only the former values have keys of their own.
RecordEvent calibrationEvent(double oldSpeed, double oldVolume, double newSpeed, double newVolume) {
  RecordEvent event(EventKind::kCalibration);
  event.real(F::kOldSpeedFactor, oldSpeed)
      .real(F::kOldVolumeFactor, oldVolume)
      .real(F::kSpeedFactor, newSpeed)
      .real(F::kVolumeFactor, newVolume);
  return event;
}

// Both addresses are written twice, as a number and as the text from addressText.
RecordEvent addressEvent(std::uint16_t oldAddress, std::uint16_t newAddress) {
  RecordEvent event(EventKind::kAddress);
  event.integer(F::kOld, oldAddress)
      .utf8(F::kOldHex, addressText(oldAddress))
      .integer(F::kNew, newAddress)
      .utf8(F::kNewHex, addressText(newAddress));
  return event;
}

RecordEvent cardEvent(CardLink state, std::string_view card) {
  RecordEvent event(EventKind::kCard);
  event.utf8(F::kState, cardLinkName(state));
  event.utf8(F::kCard, card);
  return event;
}

// An error of 0 and an empty problem mean unknown and are left out; the count of lost events is
// there in either case.
RecordEvent gapEvent(std::uint64_t lost, int error, std::string_view problem) {
  RecordEvent event(EventKind::kGap);
  // integer takes a signed value, so the count is converted; it stays exact up to 2^63 - 1.
  event.integer(F::kLost, static_cast<std::int64_t>(lost));
  if (error != 0)
    event.integer(F::kError, error);
  if (!problem.empty())
    event.utf8(F::kProblem, problem);
  return event;
}

RecordEvent sealEvent(std::uint64_t line, std::string_view signatureHex) {
  RecordEvent event(EventKind::kSeal);
  event.integer(F::kLine, static_cast<std::int64_t>(line)).utf8(F::kSignature, signatureHex);
  return event;
}

// Changes the caller's event in place and returns the same object. Call it once the other fields
// are in, since fields can only be appended.
RecordEvent &addOrigin(RecordEvent &event, const Origin &origin) {
  // An empty `by` ends it here, so a claimed name is not written on its own.
  if (origin.by.empty())
    return event;
  event.utf8(F::kBy, origin.by);
  if (!origin.claimedBy.empty())
    event.utf8(F::kClaimedBy, origin.claimedBy);
  return event;
}

} // namespace tavelor
