/*
 * Holds one slot per alarm kind and moves it between inactive, active and acknowledged. Causes are
 * tracked apart from active alarms, so a cause is remembered even while its alarm is turned off.
 * setCondition, acknowledge and setSettings decide, and raise and clear carry out the change,
 * calling the record hook first and the changed hook last.
 */
#include "station/alarm_board.h"

namespace tavelor {

RecordEvent alarmEvent(AlarmAction action, AlarmKind kind, std::string_view text,
                       std::string_view by) {
  RecordEvent event(EventKind::kAlarm);
  event.utf8(RecordField::kAction, alarmActionName(action))
      .utf8(RecordField::kName, alarmName(kind))
      .utf8(RecordField::kText, text);
  if (!by.empty())
    event.utf8(RecordField::kBy, by);
  return event;
}

AlarmBoard::AlarmBoard(AlarmSettings settings, AlarmBoardHooks hooks)
    : settings_(std::move(settings)), hooks_(std::move(hooks)) {
  for (AlarmKind kind : kAlarmKinds)
    alarms_[alarmIndex(kind)].kind = kind;
}

void AlarmBoard::setCondition(AlarmKind kind, bool present, std::string_view text) {
  const std::size_t i = alarmIndex(kind);
  causes_[i] = present;
  // The latest text is kept whether or not an alarm is raised, for setSettings to use if the alarm
  // is turned on later. An active alarm keeps the text it was raised with.
  if (present)
    causeTexts_[i] = std::string(text);
  if (present && !active_[i] && settings_[kind].enabled) {
    raise(kind, text);
  } else if (active_[i]) {
    ActiveAlarm &alarm = alarms_[i];
    // The cause coming back before the alarm is cleared is the same alarm: it must be seen
    // to be gone once more.
    alarm.causeGone = !present;
    // An acknowledged alarm waits only for its cause to go. If the cause goes first, the alarm
    // stays and acknowledge clears it instead.
    if (!present && alarm.acknowledged)
      clear(kind);
    else if (hooks_.changed)
      hooks_.changed();
  }
}

AckResult AlarmBoard::acknowledge(AlarmKind kind, std::string_view by) {
  const std::size_t i = alarmIndex(kind);
  if (!active_[i])
    return AckResult::kNotActive;
  ActiveAlarm &alarm = alarms_[i];
  if (alarm.acknowledged)
    return AckResult::kAlreadyAcknowledged;
  alarm.acknowledged = true;
  tell(AlarmAction::kAcknowledged, kind, by);
  if (alarm.causeGone)
    clear(kind);
  else if (hooks_.changed)
    hooks_.changed();
  return AckResult::kAcknowledged;
}

void AlarmBoard::setSettings(const AlarmSettings &settings) {
  settings_ = settings;
  for (AlarmKind kind : kAlarmKinds) {
    const std::size_t i = alarmIndex(kind);
    // Turning an alarm off clears it without an acknowledgement. Turned on again with its cause
    // still there, it is raised as a new, unacknowledged one.
    if (active_[i] && !settings_[kind].enabled)
      clear(kind);
    else if (!active_[i] && causes_[i] && settings_[kind].enabled)
      raise(kind, causeTexts_[i]);
  }
}

std::vector<ActiveAlarm> AlarmBoard::active() const {
  std::vector<ActiveAlarm> list;
  for (AlarmKind kind : kAlarmKinds)
    if (active_[alarmIndex(kind)])
      list.push_back(alarms_[alarmIndex(kind)]);
  return list;
}

const ActiveAlarm *AlarmBoard::find(AlarmKind kind) const {
  // The pointer leads into the board's own slot, which later calls change, so look it up again
  // rather than keep it.
  return active_[alarmIndex(kind)] ? &alarms_[alarmIndex(kind)] : nullptr;
}

void AlarmBoard::raise(AlarmKind kind, std::string_view text) {
  const std::size_t i = alarmIndex(kind);
  active_[i] = true;
  alarms_[i] = ActiveAlarm{kind, std::string(text), false, false};
  tell(AlarmAction::kRaised, kind);
  if (hooks_.raised)
    hooks_.raised(kind, alarms_[i].text);
  if (hooks_.changed)
    hooks_.changed();
}

void AlarmBoard::clear(AlarmKind kind) {
  // Only the flag drops: the slot keeps its text, which tell still needs for the cleared event.
  active_[alarmIndex(kind)] = false;
  tell(AlarmAction::kCleared, kind);
  if (hooks_.changed)
    hooks_.changed();
}

void AlarmBoard::tell(AlarmAction action, AlarmKind kind, std::string_view by) {
  if (hooks_.record)
    hooks_.record(alarmEvent(action, kind, alarms_[alarmIndex(kind)].text, by));
}

} // namespace tavelor
