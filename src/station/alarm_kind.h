#pragma once
// The alarms a station raises, each for one cause it can see itself.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tavelor {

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
// "queue_interrupted".
std::string_view alarmName(AlarmKind kind);
std::optional<AlarmKind> alarmNamed(std::string_view name);

inline std::size_t alarmIndex(AlarmKind kind) { return static_cast<std::size_t>(kind); }

} // namespace tavelor
