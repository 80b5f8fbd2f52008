#pragma once
// The alarms' rules.  A cause that comes (and its alarm is on) raises the alarm once; the
// alarm then stays active, whatever its cause does meanwhile, until the cause is gone and
// someone has acknowledged it.  Each raise, acknowledgement and clearing is a record event
// ("alarm": action, name, text, and who acknowledged).  Plain state on the caller's thread.
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/run_names.h"
#include "station/alarm_settings.h"
#include "station/record_event.h"

namespace tavelor {

RecordEvent alarmEvent(AlarmAction action, AlarmKind kind, std::string_view text,
                       std::string_view by = {});

struct ActiveAlarm {
  AlarmKind kind;
  std::string text; // as it was raised
  bool acknowledged = false;
  bool causeGone = false;
};

enum class AckResult : std::uint8_t { kAcknowledged, kAlreadyAcknowledged, kNotActive };

struct AlarmBoardHooks {
  std::function<void(RecordEvent)> record = {};
  // After the raise's event: the alarm program's turn.
  std::function<void(AlarmKind, const std::string &text)> raised = {};
  // After every change of the active list.
  std::function<void()> changed = {};
};

class AlarmBoard {
public:
  explicit AlarmBoard(AlarmSettings settings = {}, AlarmBoardHooks hooks = {});

  // The cause of `kind` is there (with what the alarm tells of it) or gone.
  void setCondition(AlarmKind kind, bool present, std::string_view text = {});
  bool condition(AlarmKind kind) const { return causes_[alarmIndex(kind)]; }
  AckResult acknowledge(AlarmKind kind, std::string_view by);

  // New settings: an alarm turned off is cleared; one turned on is raised if its cause is
  // there.
  void setSettings(const AlarmSettings &settings);
  const AlarmSettings &settings() const { return settings_; }
  const AlarmSetting &setting(AlarmKind kind) const { return settings_[kind]; }

  // In the order of the kinds.
  std::vector<ActiveAlarm> active() const;
  const ActiveAlarm *find(AlarmKind kind) const;

private:
  void raise(AlarmKind kind, std::string_view text);
  void clear(AlarmKind kind);
  void tell(AlarmAction action, AlarmKind kind, std::string_view by = {});

  AlarmSettings settings_;
  AlarmBoardHooks hooks_;
  std::array<bool, kAlarmKindCount> causes_{};
  std::array<std::string, kAlarmKindCount> causeTexts_{};
  std::array<bool, kAlarmKindCount> active_{};
  std::array<ActiveAlarm, kAlarmKindCount> alarms_{};
};

} // namespace tavelor
