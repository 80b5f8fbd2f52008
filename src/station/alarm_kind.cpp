/*
 * Maps alarm kinds to their text names and back, both ways through one table.
 */
#include "station/alarm_kind.h"

namespace tavelor {

namespace {
// Indexed by the enum's value, so the order must match: kVolume is 3, "volume".
constexpr std::array<std::string_view, kAlarmKindCount> kNames = {
    "card_lost", "stopped_unexpectedly", "valve_late",
    "volume",    "record_failing",       "queue_interrupted"};
} // namespace

std::string_view alarmName(AlarmKind kind) { return kNames[alarmIndex(kind)]; }

std::optional<AlarmKind> alarmNamed(std::string_view name) {
  for (AlarmKind kind : kAlarmKinds)
    if (alarmName(kind) == name)
      return kind;
  return std::nullopt;
}

} // namespace tavelor
