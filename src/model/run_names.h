#pragma once
// The one spelling of every name a run is told in: the run state, the direction, the output
// mode, the card link's states, the six texts of a method and the record's event kinds and
// field keys.  The record, the status, the requests, MQTT, the station window and the record
// tool all take them from here.  Readers also take the older long names, so that scripts
// written against them go on working.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/ids.h"

namespace tavelor {

// "running", "stopped", "rotating"; a value no command sets reads as "stopped".
std::string_view runStateName(RunState state);
// "left", "right", or the number itself for a value no menu sets.
std::string directionName(Direction direction);
std::optional<Direction> directionNamed(std::string_view name);
// "voltage", "speed", "volume", or the number itself.
std::string outputModeName(OutputMode mode);
// The names above, and the older "output_voltage", "pump_speed", "volume_per_minute".
std::optional<OutputMode> outputModeNamed(std::string_view name);

// A network card's link.
enum class CardLink : std::uint8_t { kLost, kUp, kUnreachable };
std::string_view cardLinkName(CardLink link); // "lost", "up", "unreachable"

// The six texts of a method, in the order of their edit fields' identifiers 962 .. 967.
struct MethodTextKey {
  int editId;
  std::string_view key;    // "cycle": the record, the requests, the station window
  std::string_view oldKey; // "cycleText": still taken by method.set and tavelor-ctl
};
inline constexpr std::array<MethodTextKey, 6> kMethodTextKeys{{
    {id::kCycleEdit, "cycle", "cycleText"},
    {id::kValve1Edit, "valve1", "valve1Text"},
    {id::kValve2Edit, "valve2", "valve2Text"},
    {id::kSpeedEdit, "speed", "speedText"},
    {id::kPumpEdit, "pump", "pumpText"},
    {id::kDescriptionEdit, "description", "description"},
}};
// The key of edit `editId`, "other" for one outside 962 .. 967.
std::string_view methodTextKey(int editId);
// The entry named `name` in either spelling.
const MethodTextKey *methodTextNamed(std::string_view name);

// The record's event kinds.
enum class EventKind : std::uint8_t {
  kStart,
  kInterface,
  kRun,
  kSpeed,
  kValve,
  kRestart,
  kStop,
  kRotation,
  kDirection,
  kFast,
  kEdit,
  kMethod,
  kSave,
  kExit,
  kPositionSet,
  kPositions,
  kVolumeReset,
  kStateReset,
  kOutputMode,
  kCalibration,
  kAddress,
  kCard,
  kGap,
  kNotice,
  // The record's chain: a signature over the lines before it.
  kSeal,
  // The run queue's steps.
  kQueue,
  // alarms
  kAlarm,
};
inline constexpr std::size_t kEventKindCount = 27;
std::string_view eventKindName(EventKind kind);
std::optional<EventKind> eventKindNamed(std::string_view name);

// Every key a record line may hold.  Their order is that of the record tool's CSV columns,
// which sheets read by place: a new key goes at the end.
enum class RecordField : std::uint8_t {
  kT,
  kMs,
  kEvent,
  kSource,
  kValve,
  kIndex,
  kValue,
  kMode,
  kDac,
  kVolts,
  kDue,
  kAt,
  kLateMs,
  kPosition,
  kCycle,
  kCycles,
  kHow,
  kVolumeMl,
  kRotating,
  kDirection,
  kField,
  kText,
  kAction,
  kSlot,
  kNumber,
  kName,
  kValve1,
  kValve2,
  kPump,
  kSpeed,
  kSpeedFactor,
  kVolumeFactor,
  kPath,
  kError,
  kLost,
  kProgram,
  kVersion,
  kCard,
  kAddress,
  kFolder,
  kConfigFound,
  kLoadError,
  kWhen,
  kReady,
  kState,
  kAddressHex,
  kTimeFactor,
  kArguments,
  kUser,
  kHost,
  kUtcOffset,
  kDescription,
  kHandMl,
  kRunMinutes,
  kOld,
  kNew,
  kOldHex,
  kNewHex,
  kReason,
  kProblem,
  kOldMl,
  kNewMl,
  kOldSpeedFactor,
  kOldVolumeFactor,
  kBy,
  kSeverity,
  kSignal,
  kOutputs,
  // Who caused an event, as its sender claimed and nothing vouches for.
  kClaimedBy,
  // The record's chain: every line's hash of the line before it, and a seal's line and
  // signature.
  kPrev,
  kLine,
  kSignature,
  // The run queue's.
  kStartAt,
  kEntries,
};
inline constexpr std::size_t kRecordFieldCount = 74;
std::string_view recordFieldName(RecordField field);
std::optional<RecordField> recordFieldNamed(std::string_view name);
// Every key in column order.
std::span<const std::string_view, kRecordFieldCount> recordFieldNames();

// The keys an event of `kind` may hold after the stamp and the kind, in the order it writes
// them (some only at times: the cycle's timing, the hand's volume, a problem).
std::span<const RecordField> eventFields(EventKind kind);

// The run queue: its state and the actions its events name.
enum class QueueState : std::uint8_t { kIdle, kWaiting, kRunning, kPaused, kInterrupted };
// "idle", "waiting", "running", "paused", "interrupted"
std::string_view queueStateName(QueueState state);
std::optional<QueueState> queueStateNamed(std::string_view name);
enum class QueueAction : std::uint8_t {
  kStarted,
  kEntry,
  kWaiting,
  kEnded,
  kPaused,
  kInterrupted,
  kResumed,
  kSkipped,
  kChanged,
};
// "started", "entry", "waiting", "ended", "paused", "interrupted", "resumed", "skipped",
// "changed"
std::string_view queueActionName(QueueAction action);

// The alarms: their kinds and the actions their events name.
enum class AlarmKind : std::uint8_t {
  kCardLost,            // a network card's link is lost, or no card answered at start
  kStoppedUnexpectedly, // a cycle stopped that no one stopped
  kValveLate,           // a valve stepped later than its limit
  kVolume,              // more pumped since the last reset than its limit
  kRecordFailing,       // the record or the state file cannot be written
  kQueueInterrupted,    // a queue was running when the program last ended
};
inline constexpr std::size_t kAlarmKindCount = 6;
inline constexpr std::array<AlarmKind, kAlarmKindCount> kAlarmKinds = {
    AlarmKind::kCardLost, AlarmKind::kStoppedUnexpectedly, AlarmKind::kValveLate,
    AlarmKind::kVolume,   AlarmKind::kRecordFailing,       AlarmKind::kQueueInterrupted};

// "card_lost", "stopped_unexpectedly", "valve_late", "volume", "record_failing",
// "queue_interrupted"
std::string_view alarmName(AlarmKind kind);
std::optional<AlarmKind> alarmNamed(std::string_view name);

inline std::size_t alarmIndex(AlarmKind kind) { return static_cast<std::size_t>(kind); }

enum class AlarmAction : std::uint8_t { kRaised, kCleared, kAcknowledged, kSet };
// "raised", "cleared", "acknowledged", "set" (turned on or off, or its limit changed)
std::string_view alarmActionName(AlarmAction action);

} // namespace tavelor
