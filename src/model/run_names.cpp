/*
 * Translates between the run record's enumerations and the words that stand for them, and tells
 * which fields belong to each kind of event. The larger sets rest on constant tables in enumerator
 * order: a name is found by indexing with the value, a value by searching the same table and
 * casting the position back. Run states, directions, output modes and card links are matched case
 * by case instead, which leaves room for a fallback or a second spelling. The functions change no
 * state, so they can be called in any order.
 */
#include "model/run_names.h"

#include <algorithm>

namespace tavelor {
namespace {

using F = RecordField;

// Ties each count to the last enumerator: raising the count for a kind added after kAlarm fails
// here until the new last one is named. Only the count is checked, not the order of the tables
// below.
static_assert(static_cast<std::size_t>(EventKind::kAlarm) + 1 == kEventKindCount);
static_assert(static_cast<std::size_t>(RecordField::kEntries) + 1 == kRecordFieldCount);

// Position is meaning here: the entry at index i names the EventKind with value i, so "start" is 0
// and "seal" is 24. A new name goes where its enumerator stands. Too many names do not compile,
// but too few do, and they leave empty names at the end.
constexpr std::array<std::string_view, kEventKindCount> kEventKindNames = {
    "start", "interface", "run", "speed", "valve", "restart", "stop", "rotation", "direction",
    "fast", "edit", "method", "save", "exit", "position_set", "positions", "volume_reset",
    "state_reset", "output_mode", "calibration", "address", "card", "gap", "notice",
    // the record's chain
    "seal",
    // The run queue's.
    "queue",
    // alarms
    "alarm"};

// Ordered by RecordField value, under the same rule as the event names. Swapping two entries would
// still compile and quietly exchange two keys in the record. Changing "prev" would also change the
// closing that RecordChain writes and chainedPrev expects.
constexpr std::array<std::string_view, kRecordFieldCount> kFieldNames = {"t",
                                                                         "ms",
                                                                         "event",
                                                                         "source",
                                                                         "valve",
                                                                         "index",
                                                                         "value",
                                                                         "mode",
                                                                         "dac",
                                                                         "volts",
                                                                         "due",
                                                                         "at",
                                                                         "late_ms",
                                                                         "position",
                                                                         "cycle",
                                                                         "cycles",
                                                                         "how",
                                                                         "volume_ml",
                                                                         "rotating",
                                                                         "direction",
                                                                         "field",
                                                                         "text",
                                                                         "action",
                                                                         "slot",
                                                                         "number",
                                                                         "name",
                                                                         "valve1",
                                                                         "valve2",
                                                                         "pump",
                                                                         "speed",
                                                                         "speed_factor",
                                                                         "volume_factor",
                                                                         "path",
                                                                         "error",
                                                                         "lost",
                                                                         "program",
                                                                         "version",
                                                                         "card",
                                                                         "address",
                                                                         "folder",
                                                                         "config_found",
                                                                         "load_error",
                                                                         "when",
                                                                         "ready",
                                                                         "state",
                                                                         "address_hex",
                                                                         "time_factor",
                                                                         "arguments",
                                                                         "user",
                                                                         "host",
                                                                         "utc_offset",
                                                                         "description",
                                                                         "hand_ml",
                                                                         "run_minutes",
                                                                         "old",
                                                                         "new",
                                                                         "old_hex",
                                                                         "new_hex",
                                                                         "reason",
                                                                         "problem",
                                                                         "old_ml",
                                                                         "new_ml",
                                                                         "old_speed_factor",
                                                                         "old_volume_factor",
                                                                         "by",
                                                                         "severity",
                                                                         "signal",
                                                                         "outputs",
                                                                         "claimed_by",
                                                                         "prev",
                                                                         "line",
                                                                         "signature",
                                                                         "start_at",
                                                                         "entries"};

// One list for each event kind, as an unsized array, so that its length follows from its entries
// and reaches the caller through the span. A field may stand in several lists: kMode is in those
// of start, run and speed.
constexpr F kStart[] = {F::kProgram,    F::kVersion,     F::kCard,        F::kAddress,
                        F::kFolder,     F::kConfigFound, F::kLoadError,   F::kAddressHex,
                        F::kTimeFactor, F::kArguments,   F::kUser,        F::kHost,
                        F::kUtcOffset,  F::kMode,        F::kSpeedFactor, F::kVolumeFactor};
constexpr F kInterface[] = {F::kWhen, F::kAddress, F::kReady, F::kAddressHex};
// Where a list has kClaimedBy, kBy stands just before it; the queue and alarm lists have kBy
// alone.
constexpr F kRun[] = {F::kSlot,        F::kNumber, F::kName,        F::kCycle,
                      F::kValve1,      F::kValve2, F::kPump,        F::kSpeed,
                      F::kDirection,   F::kMode,   F::kSpeedFactor, F::kVolumeFactor,
                      F::kDescription, F::kHandMl, F::kBy,          F::kClaimedBy};
constexpr F kSpeed[] = {F::kSource, F::kIndex, F::kValue,  F::kMode, F::kDac,      F::kVolts,
                        F::kDue,    F::kAt,    F::kLateMs, F::kBy,   F::kClaimedBy};
constexpr F kValve[] = {F::kValve,  F::kSource,   F::kDue, F::kAt,
                        F::kLateMs, F::kPosition, F::kBy,  F::kClaimedBy};
constexpr F kRestart[] = {F::kCycle, F::kBy, F::kClaimedBy};
constexpr F kStop[] = {F::kHow, F::kCycles, F::kVolumeMl, F::kRunMinutes, F::kBy, F::kClaimedBy};
constexpr F kRotation[] = {F::kRotating, F::kHandMl, F::kBy, F::kClaimedBy};
constexpr F kDirectionFields[] = {F::kDirection, F::kBy, F::kClaimedBy};
constexpr F kFast[] = {F::kDac, F::kVolts, F::kBy, F::kClaimedBy};
constexpr F kEdit[] = {F::kField, F::kText, F::kOld, F::kBy, F::kClaimedBy};
constexpr F kMethod[] = {F::kAction, F::kSlot, F::kNumber, F::kName, F::kBy, F::kClaimedBy};
constexpr F kSave[] = {F::kPath, F::kError, F::kBy, F::kClaimedBy};
constexpr F kExit[] = {F::kHandMl, F::kReason, F::kSignal, F::kOutputs, F::kBy, F::kClaimedBy};
constexpr F kPositionSet[] = {F::kValve, F::kOld, F::kNew, F::kBy, F::kClaimedBy};
constexpr F kPositions[] = {F::kValve, F::kOld, F::kNew, F::kPosition, F::kBy, F::kClaimedBy};
constexpr F kVolumeReset[] = {F::kOldMl, F::kNewMl, F::kBy, F::kClaimedBy};
constexpr F kStateReset[] = {F::kReason, F::kProblem};
constexpr F kOutputMode[] = {F::kOld, F::kNew, F::kBy, F::kClaimedBy};
constexpr F kCalibration[] = {
    F::kOldSpeedFactor, F::kOldVolumeFactor, F::kSpeedFactor, F::kVolumeFactor, F::kBy,
    F::kClaimedBy};
// The old and the new value take two fields each, the second with a key ending in "_hex"; the
// start and interface lists pair kAddress with kAddressHex in the same way.
constexpr F kAddress[] = {F::kOld, F::kOldHex, F::kNew, F::kNewHex, F::kBy, F::kClaimedBy};
constexpr F kCard[] = {F::kState, F::kCard};
constexpr F kGap[] = {F::kLost, F::kError, F::kProblem};
constexpr F kNotice[] = {F::kSeverity, F::kText};
// The chain's own: "prev" closes every line and is no field of an event.
constexpr F kSealFields[] = {F::kLine, F::kSignature};
constexpr F kQueue[] = {F::kAction, F::kIndex,   F::kName,   F::kStartAt,
                        F::kLateMs, F::kEntries, F::kReason, F::kBy};

// alarms
constexpr F kAlarm[] = {F::kAction, F::kName, F::kText, F::kBy};

// Indexed by EventKind like kEventKindNames, so both must keep one order: kSealFields stands at
// 24, where "seal" does. Nothing compares the two tables. A list left out in the middle would
// shift the ones after it, give those events another kind's fields and leave the last kind an
// empty span.
constexpr std::array<std::span<const F>, kEventKindCount> kEventFields = {
    kStart, kInterface, kRun, kSpeed, kValve, kRestart, kStop, kRotation, kDirectionFields, kFast,
    kEdit, kMethod, kSave, kExit, kPositionSet, kPositions, kVolumeReset, kStateReset, kOutputMode,
    kCalibration, kAddress, kCard, kGap, kNotice, kSealFields, kQueue,
    // alarms
    kAlarm};

// Linear search by exact, case-sensitive comparison. The first match wins, so a word entered twice
// in one table would return only its first position. The same word may stand in different tables:
// "speed" is at 3 among the event names and at 29 among the field names.
template <std::size_t N>
std::optional<std::size_t> indexOf(const std::array<std::string_view, N> &names,
                                   std::string_view name) {
  const auto it = std::find(names.begin(), names.end(), name);
  if (it == names.end())
    return std::nullopt;
  return static_cast<std::size_t>(it - names.begin());
}

} // namespace

std::string_view runStateName(RunState state) {
  switch (state) {
  case kCycleRunning:
    return "running";
  case kRotatingByHand:
    return "rotating";
  // Takes in every value but the two above, so a number outside the enumeration also reads as
  // "stopped".
  default:
    return "stopped";
  }
}

// A value that is neither direction comes out as its number. That can happen because LeEnum16
// casts whatever the stored bytes hold: a stored 5 gives "5". The number has to be built, so the
// result is an owned string and not a view.
std::string directionName(Direction direction) {
  if (direction == kLeft)
    return "left";
  if (direction == kRight)
    return "right";
  return std::to_string(direction);
}

// Accepts the two words only; a number that directionName wrote for another value is not read
// back.
std::optional<Direction> directionNamed(std::string_view name) {
  if (name == "left")
    return kLeft;
  if (name == "right")
    return kRight;
  return std::nullopt;
}

std::string outputModeName(OutputMode mode) {
  switch (mode) {
  case kModeVoltage:
    return "voltage";
  case kModePumpSpeed:
    return "speed";
  case kModeVolume:
    return "volume";
  }
  // Reached when the value is none of the three modes, such as 0 from a zeroed record, which gives
  // "0".
  return std::to_string(mode);
}

// Each mode has two spellings, and outputModeName writes the shorter one: "volume_per_minute"
// gives kModeVolume, which goes out again as "volume".
std::optional<OutputMode> outputModeNamed(std::string_view name) {
  if (name == "voltage" || name == "output_voltage")
    return kModeVoltage;
  if (name == "speed" || name == "pump_speed")
    return kModePumpSpeed;
  if (name == "volume" || name == "volume_per_minute")
    return kModeVolume;
  return std::nullopt;
}

std::string_view cardLinkName(CardLink link) {
  switch (link) {
  case CardLink::kLost:
    return "lost";
  case CardLink::kUp:
    return "up";
  case CardLink::kUnreachable:
    return "unreachable";
  }
  // Serves values outside the enumerators. The switch has no default, so a compiler that checks
  // enumerations can point out a new CardLink that lacks a case.
  return "unknown";
}

// Gives the entry's key, not its oldKey; an id that no entry has gives "other".
std::string_view methodTextKey(int editId) {
  for (const MethodTextKey &k : kMethodTextKeys)
    if (k.editId == editId)
      return k.key;
  return "other";
}

// An entry is found by its key or by its oldKey, so both names lead to the same entry. The result
// points into the constant table, so callers do not own it; null means that no entry has the name.
const MethodTextKey *methodTextNamed(std::string_view name) {
  // `k` must stay a reference: the address returned is that of the table's own element, and a copy
  // would be gone after the return.
  for (const MethodTextKey &k : kMethodTextKeys)
    if (name == k.key || name == k.oldKey)
      return &k;
  return nullptr;
}

// `kind` must be a real enumerator, since the index is not range-checked. The view refers to a
// constant, so it stays valid after the call.
std::string_view eventKindName(EventKind kind) {
  return kEventKindNames[static_cast<std::size_t>(kind)];
}

std::optional<EventKind> eventKindNamed(std::string_view name) {
  const auto i = indexOf(kEventKindNames, name);
  if (!i)
    return std::nullopt;
  // The position is the enumerator's value because the table follows the enumeration: "seal" is
  // found at 24 and becomes the kind with value 24. An unknown word has already returned nothing,
  // so it cannot be mistaken for "start", which is 0.
  return static_cast<EventKind>(*i);
}

std::string_view recordFieldName(RecordField field) {
  return kFieldNames[static_cast<std::size_t>(field)];
}

std::optional<RecordField> recordFieldNamed(std::string_view name) {
  const auto i = indexOf(kFieldNames, name);
  if (!i)
    return std::nullopt;
  return static_cast<RecordField>(*i);
}

// Element i is the name of the field with value i. The count is part of the span's type, so
// callers know it at compile time.
std::span<const std::string_view, kRecordFieldCount> recordFieldNames() { return kFieldNames; }

// Returns a view of a constant list, so nothing is copied and it outlives the call. The keys "t",
// "ms" and "event" are in none of the lists; a caller that checks a line's keys against its list
// has to treat them apart.
std::span<const RecordField> eventFields(EventKind kind) {
  return kEventFields[static_cast<std::size_t>(kind)];
}

namespace {
// The sizes 5, 9 and 4 in this block are written by hand and no assertion ties them to their
// enumerations, so a state or action added there needs its word and a new size here.
constexpr std::array<std::string_view, 5> kQueueStateNames = {"idle", "waiting", "running",
                                                              "paused", "interrupted"};
// Some words are also queue states but stand elsewhere here: "waiting" is 1 above and 2 in this
// table. A position found in one must not be cast to the other's type.
constexpr std::array<std::string_view, 9> kQueueActionNames = {"started", "entry",   "waiting",
                                                               "ended",   "paused",  "interrupted",
                                                               "resumed", "skipped", "changed"};
// Sized by the enumeration's count, so a kind added without its word would still compile and get
// an empty name.
constexpr std::array<std::string_view, kAlarmKindCount> kAlarmNames = {
    "card_lost", "stopped_unexpectedly", "valve_late",
    "volume",    "record_failing",       "queue_interrupted"};
constexpr std::array<std::string_view, 4> kAlarmActionNames = {"raised", "cleared", "acknowledged",
                                                               "set"};
} // namespace

std::string_view queueStateName(QueueState state) {
  return kQueueStateNames[static_cast<std::size_t>(state)];
}

std::optional<QueueState> queueStateNamed(std::string_view name) {
  const auto i = indexOf(kQueueStateNames, name);
  if (!i)
    return std::nullopt;
  // The cast relies on the states being numbered from 0 in the table's order: "paused" is found at
  // 3 and becomes the state with value 3.
  return static_cast<QueueState>(*i);
}

std::string_view queueActionName(QueueAction action) {
  return kQueueActionNames[static_cast<std::size_t>(action)];
}

std::string_view alarmName(AlarmKind kind) { return kAlarmNames[alarmIndex(kind)]; }

std::optional<AlarmKind> alarmNamed(std::string_view name) {
  const auto i = indexOf(kAlarmNames, name);
  if (!i)
    return std::nullopt;
  // Casts the position directly, whereas alarmName goes through alarmIndex. A name comes back as
  // the same kind only while alarmIndex gives the kind's own numeric value.
  return static_cast<AlarmKind>(*i);
}

// Like the other table lookups by value, this needs a real enumerator, as the index is not
// checked.
std::string_view alarmActionName(AlarmAction action) {
  return kAlarmActionNames[static_cast<std::size_t>(action)];
}

} // namespace tavelor
