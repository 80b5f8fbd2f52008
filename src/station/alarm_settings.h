#pragma once
// tavelor-alarms.json beside korvent.ini: which alarms are on and their limits.
//   {"card_lost": {"enabled": true}, "stopped_unexpectedly": {"enabled": true},
//    "valve_late": {"enabled": true, "limit_ms": 1000},
//    "volume": {"enabled": false, "limit_ml": 1000}, "record_failing": {"enabled": true},
//    "queue_interrupted": {"enabled": true}}
// Keys this program does not know are kept as they were, at both levels, and written back
// after its own.  Each setting is read on its own: a damaged one takes its default and leaves
// the others as the file has them.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "model/run_names.h"
#include "station/kept_file.h"

namespace tavelor {

inline constexpr const char *kAlarmsFileName = "tavelor-alarms.json";
inline constexpr double kDefaultValveLateMs = 1000;
inline constexpr double kDefaultVolumeLimitMl = 1000;

struct AlarmSetting {
  bool enabled = true;
  std::optional<double> limit; // valve_late: ms, volume: ml; none for the others
  OtherKeys otherKeys;         // inside the alarm's object
  friend bool operator==(const AlarmSetting &, const AlarmSetting &) = default;
};

struct AlarmSettings {
  std::array<AlarmSetting, kAlarmKindCount> alarms = defaults();
  OtherKeys otherKeys;
  AlarmSetting &operator[](AlarmKind kind) { return alarms[alarmIndex(kind)]; }
  const AlarmSetting &operator[](AlarmKind kind) const { return alarms[alarmIndex(kind)]; }
  friend bool operator==(const AlarmSettings &, const AlarmSettings &) = default;
  static std::array<AlarmSetting, kAlarmKindCount> defaults();
};

// "limit_ms" for valve_late, "limit_ml" for volume, null for an alarm without a limit.
const char *alarmLimitKey(AlarmKind kind);

std::string alarmsFilePath(const std::string &folder);
// The file's text, ending in a line feed.
std::string alarmSettingsText(const AlarmSettings &settings);
// Nothing when `text` is not a JSON object.  Otherwise the settings, each one that is wrong
// at its default and named in `why` ("" when none is); a missing alarm takes its defaults.
std::optional<AlarmSettings> parseAlarmSettings(std::string_view text, std::string &why);

struct AlarmSettingsLoad {
  AlarmSettings settings;
  std::string problem; // one line, empty when the file was read whole or is missing
  std::optional<DamagedState> damaged;
};
AlarmSettingsLoad loadAlarmSettings(const std::string &folder);

} // namespace tavelor
