// The station's alarms as requests see them and change them.
#include "remote/controller_target.h"
#include "station/station.h"

namespace tavelor {

// Gives one entry for each kind in kAlarmKinds, active or not; status() keeps the active ones.
// Without a station the list is empty.
std::vector<RemoteAlarm> ControllerTarget::alarms() const {
  std::vector<RemoteAlarm> list;
  if (!station_)
    return list;
  const AlarmBoard &board = station_->alarms().board();
  for (AlarmKind kind : kAlarmKinds) {
    const AlarmSetting &setting = board.setting(kind);
    RemoteAlarm alarm;
    alarm.name = alarmName(kind);
    alarm.enabled = setting.enabled;
    // A null key marks a kind without a limit, and its limit fields are then left unset.
    if (const char *key = alarmLimitKey(kind)) {
      alarm.limitKey = key;
      alarm.limit = setting.limit;
    }
    // find() gives null for a kind that is not active, so the acknowledgement, cause and text are
    // filled in only for active ones.
    if (const ActiveAlarm *active = board.find(kind)) {
      alarm.active = true;
      alarm.acknowledged = active->acknowledged;
      alarm.causeGone = active->causeGone;
      alarm.text = active->text;
    }
    list.push_back(std::move(alarm));
  }
  return list;
}

std::string ControllerTarget::setAlarm(const std::string &name, std::optional<bool> enabled,
                                       std::optional<double> limit) {
  if (!station_)
    return kNoStation;
  const std::optional<AlarmKind> kind = alarmNamed(name);
  if (!kind)
    return "no alarm named " + name;
  std::string refused;
  // As any request's operation: the record names who asked.
  controller_.unattended(
      [&] {
        // An absent `enabled` or `limit` is handed on as absent, not replaced by the present
        // setting. The returned text becomes the answer, and empty means that the change was
        // taken.
        refused = station_->alarms().change({*kind, enabled, limit}, controller_.requester());
      },
      by_);
  return refused;
}

std::string ControllerTarget::acknowledgeAlarm(const std::string &name) {
  if (!station_)
    return kNoStation;
  const std::optional<AlarmKind> kind = alarmNamed(name);
  if (!kind)
    return "no alarm named " + name;
  // Starts as not active, so a call that did not run could not be reported as an acknowledgement.
  AckResult result = AckResult::kNotActive;
  // As any request's operation: the record names who asked.
  controller_.unattended(
      [&] { result = station_->alarms().acknowledge(*kind, controller_.requester()); }, by_);
  switch (result) {
  case AckResult::kAcknowledged:
    return {};
  case AckResult::kAlreadyAcknowledged:
    return name + " is acknowledged already";
  case AckResult::kNotActive:
    break;
  }
  return name + " is not active";
}

} // namespace tavelor
