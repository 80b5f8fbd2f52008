/*
 * Turns alarm settings into JSON text and back, and loads them from a folder. Parsing starts from
 * the defaults and overwrites a field only when the file has a valid value for it, gathering
 * complaints in why. Keys it does not know are carried along in otherKeys, so that writing the
 * settings again does not lose them.
 */
#include "station/alarm_settings.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "station/record_json.h"

namespace tavelor {

namespace {

// A few hundred bytes; anything far beyond is no settings of ours.
constexpr std::size_t kMaxAlarmsBytes = 1 << 20;

// Two faults read as "first; second" on one line.
void addWhy(std::string &why, const std::string &what) {
  if (!why.empty())
    why += "; ";
  why += what;
}

} // namespace

std::array<AlarmSetting, kAlarmKindCount> AlarmSettings::defaults() {
  // Each alarm starts enabled and without a limit; the lines below change only the exceptions.
  std::array<AlarmSetting, kAlarmKindCount> alarms{};
  alarms[alarmIndex(AlarmKind::kValveLate)].limit = kDefaultValveLateMs;
  // A reservoir's or a tubing's volume is the lab's to give: off until it is set.
  alarms[alarmIndex(AlarmKind::kVolume)].limit = kDefaultVolumeLimitMl;
  alarms[alarmIndex(AlarmKind::kVolume)].enabled = false;
  return alarms;
}

const char *alarmLimitKey(AlarmKind kind) {
  switch (kind) {
  case AlarmKind::kValveLate:
    return "limit_ms";
  case AlarmKind::kVolume:
    return "limit_ml";
  default:
    return nullptr;
  }
}

std::string alarmsFilePath(const std::string &folder) {
  return keptFilePath(folder, kAlarmsFileName);
}

std::string alarmSettingsText(const AlarmSettings &settings) {
  std::string text = "{";
  for (AlarmKind kind : kAlarmKinds) {
    const AlarmSetting &alarm = settings[kind];
    if (kind != kAlarmKinds.front())
      text += ", ";
    appendJsonUtf8(text, alarmName(kind));
    text += ": {\"enabled\": ";
    text += alarm.enabled ? "true" : "false";
    // An alarm whose limit is unset gets no limit key, and parsing that text gives it the default
    // limit.
    if (const char *key = alarmLimitKey(kind); key && alarm.limit) {
      text += ", ";
      appendJsonUtf8(text, key);
      text += ": ";
      appendJsonFixed(text, *alarm.limit, 3);
    }
    appendOtherKeys(text, alarm.otherKeys);
    text += "}";
  }
  appendOtherKeys(text, settings.otherKeys);
  text += "}\n";
  return text;
}

std::optional<AlarmSettings> parseAlarmSettings(std::string_view text, std::string &why) {
  why.clear();
  const std::optional<nlohmann::json> object = keptFileObject(text, why);
  if (!object)
    return std::nullopt;
  const nlohmann::json &json = *object;
  // Already holds the defaults, so each skipped or refused value below needs no further handling.
  AlarmSettings settings;
  for (AlarmKind kind : kAlarmKinds) {
    const std::string name(alarmName(kind));
    const auto found = json.find(name);
    if (found == json.end())
      continue;
    if (!found->is_object()) {
      addWhy(why, "\"" + name + "\" is not an object");
      continue;
    }
    AlarmSetting &alarm = settings[kind];
    // A missing "enabled" keeps the default silently, while one of another type, such as 1, keeps
    // it and is named in why.
    const auto enabled = found->find("enabled");
    if (enabled != found->end() && enabled->is_boolean())
      alarm.enabled = enabled->get<bool>();
    else if (enabled != found->end())
      addWhy(why, "\"" + name + "\" has no true or false \"enabled\"");
    const char *limitKey = alarmLimitKey(kind);
    if (limitKey) {
      const auto limit = found->find(limitKey);
      // The type is checked first because get<double> throws on a string. A "limit_ms" of 0 or -5
      // is refused and 1000 stays.
      if (limit != found->end() && limit->is_number() && std::isfinite(limit->get<double>()) &&
          limit->get<double>() > 0)
        alarm.limit = limit->get<double>();
      else if (limit != found->end())
        addWhy(why, "\"" + name + "\" has no " + limitKey + " above 0");
    }
    // Only the alarm's own limit key counts as known: a "limit_ms" inside "card_lost" is an
    // unknown key there.
    alarm.otherKeys =
        limitKey ? otherKeysOf(*found, {"enabled", limitKey}) : otherKeysOf(*found, {"enabled"});
  }
  // The file's other keys: those that name no alarm, as the table of names spells them.
  for (const auto &[key, value] : json.items())
    if (!alarmNamed(key))
      settings.otherKeys.emplace_back(key, value.dump());
  return settings;
}

AlarmSettingsLoad loadAlarmSettings(const std::string &folder) {
  AlarmSettingsLoad load;
  // The callback fills load.settings only when the text is a JSON object; otherwise they stay at
  // the defaults. Single bad values still count as success, with why telling of them.
  KeptFileLoad kept = loadKeptFile(
      alarmsFilePath(folder), kMaxAlarmsBytes, {"alarm settings", "the defaults are used"},
      [&load](std::string_view text, std::string &why) {
        std::optional<AlarmSettings> settings = parseAlarmSettings(text, why);
        if (settings)
          load.settings = std::move(*settings);
        return settings.has_value();
      });
  load.problem = std::move(kept.problem);
  load.damaged = std::move(kept.damaged);
  return load;
}

} // namespace tavelor
