/*
 * Turns what happens to the controller, the card's link, the writer threads and the pumped volume
 * into conditions on the alarm board. The board answers through three hooks: one records an event,
 * one passes a raised alarm to the alarm command, one tells a listener of a change. Failures on
 * the writer threads do not reach the board directly; they wait behind the mutex of WriteFailures
 * until poll() fetches them. poll() also drives the command, so it has to be called again and
 * again while the program runs.
 */
#include "station/station_alarms.h"

#include <cmath>

#include "model/address_text.h"
#include "station/record_json.h"

namespace tavelor {

namespace {

std::string fixedText(double value, int decimals) {
  std::string text;
  appendJsonFixed(text, value, decimals);
  return text;
}

} // namespace

void WriteFailures::set(Which which, bool failing, std::string_view why) {
  const std::lock_guard lock(mutex_);
  // A success clears the flag and leaves the old reason in place; failing() does not return it
  // while the flag is down.
  failing_[which] = failing;
  if (failing)
    why_[which] = why;
}

// If several writers fail, the one with the lowest index gives the reason. `why` is left untouched
// when none does.
bool WriteFailures::failing(std::string &why) const {
  const std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < failing_.size(); ++i)
    if (failing_[i]) {
      why = why_[i];
      return true;
    }
  return false;
}

// For an exit only the signal counts and `by` is ignored. For other causes an empty `by` counts as
// asked for, and only "cycle" does not.
bool stopWasAskedFor(StopCause cause, std::string_view by, bool exitBySignal) {
  if (cause == StopCause::kExit)
    return !exitBySignal;
  // Every stop names who asked for it, but the program's own: the cycle's, on a lost link.
  // Nobody named is the operator of a window that knows no login.
  return by != "cycle";
}

StationAlarms::StationAlarms(Controller &controller, RunRecord &record, const VolumeMeter &meter,
                             const WriteFailures &writing, StationAlarmsOptions options)
    : controller_(controller), record_(record), meter_(meter), options_(std::move(options)),
      folder_(controller.startupDirectory()), writing_(writing) {
  AlarmSettingsLoad load = loadAlarmSettings(folder_);
  if (!load.problem.empty() && options_.report)
    options_.report(options_.program + ": " + load.problem +
                    (load.damaged ? "; it is kept as " + alarmsFilePath(folder_) + kDamagedSuffix +
                                        " before it is replaced"
                                  : std::string()));
  // Held until change() first has to write the file; up to then the damaged one stays on disk as
  // it is.
  damaged_ = std::move(load.damaged);
  AlarmBoardHooks hooks;
  hooks.record = [this](RecordEvent event) { record_.record(std::move(event)); };
  hooks.raised = [this](AlarmKind kind, const std::string &text) { raised(kind, text); };
  // changed_ is looked up when the hook runs, so it may be set after construction. The hooks hold
  // `this`, so the object must stay at its address.
  hooks.changed = [this] {
    if (changed_)
      changed_();
  };
  board_ = AlarmBoard(std::move(load.settings), std::move(hooks));
  if (!options_.alarmCommand.empty()) {
    AlarmCommandOptions command;
    command.program = options_.alarmCommand;
    command.programName = options_.program;
    command.environment = options_.environment;
    command.now = options_.now;
    command.report = options_.report;
    command_ = std::make_unique<AlarmCommand>(std::move(command));
  }
  // Comes last, so that no callback can arrive before the board and its settings are in place.
  controller_.addObserver(this);
}

StationAlarms::~StationAlarms() { controller_.removeObserver(this); }

// Returns an empty string on success, otherwise what went wrong. A refused limit changes nothing,
// because the work is done on a copy of the settings. A failure to keep or save the file comes
// later, when the change is already in force and recorded.
std::string StationAlarms::change(const AlarmChange &change, std::string_view by) {
  AlarmSettings settings = board_.settings();
  AlarmSetting &alarm = settings[change.kind];
  if (change.limit) {
    if (!alarmLimitKey(change.kind))
      return std::string(alarmName(change.kind)) + " has no limit";
    // isfinite() is needed beside the comparison: NaN is not <= 0 and would pass it, and so would
    // infinity.
    if (!std::isfinite(*change.limit) || *change.limit <= 0)
      return "the limit must be above 0";
    alarm.limit = *change.limit;
  }
  if (change.enabled)
    alarm.enabled = *change.enabled;
  board_.setSettings(settings);
  // In force from here, saved or not: the record says so, with who asked.
  std::string text = alarm.enabled ? "on" : "off";
  if (const char *key = alarmLimitKey(change.kind); key && alarm.limit) {
    text += std::string(", ") + key + " ";
    appendJsonFixed(text, *alarm.limit, 3);
  }
  record_.record(alarmEvent(AlarmAction::kSet, change.kind, text, by));
  // A new limit can put the present total over or under it at once, without any pumping.
  checkVolume();
  if (damaged_) {
    // On failure damaged_ stays set, so the next change tries again before anything overwrites the
    // file.
    const ConfigResult kept = keepDamagedFile(alarmsFilePath(folder_), *damaged_);
    if (!kept.ok())
      return "cannot keep the damaged " + kept.path + ": " + kept.reason;
    damaged_.reset();
  }
  const ConfigResult saved = saveKeptFile(alarmsFilePath(folder_), alarmSettingsText(settings));
  if (!saved.ok())
    return "cannot save " + saved.path + ": " + saved.reason;
  return {};
}

void StationAlarms::setCondition(AlarmKind kind, bool present, std::string_view text) {
  if (present && text.empty() && kind == AlarmKind::kQueueInterrupted)
    text = "the queue was running when the program last ended";
  board_.setCondition(kind, present, text);
}

void StationAlarms::cardLink(CardLink state, std::string_view card) {
  if (state == CardLink::kUp) {
    board_.setCondition(AlarmKind::kCardLost, false);
    return;
  }
  // Once set, this stays set whatever link states follow, until onRunStopped() takes it to name
  // the lost link as the cause.
  lostWhileRunning_ =
      lostWhileRunning_ || (state == CardLink::kLost && controller_.runState() == kCycleRunning);
  board_.setCondition(AlarmKind::kCardLost, true,
                      "the card " + std::string(card) + " is " + std::string(cardLinkName(state)));
}

void StationAlarms::poll() {
  std::string why;
  const bool failing = writing_.failing(why);
  // The board is told only when the state differs, so a failure that lasts over many polls is set
  // once, with the reason it had then.
  if (failing != board_.condition(AlarmKind::kRecordFailing))
    board_.setCondition(AlarmKind::kRecordFailing, failing, why);
  checkVolume();
  if (command_)
    command_->poll();
}

std::string StationAlarms::activeLine() const {
  std::string line;
  for (const ActiveAlarm &alarm : board_.active()) {
    if (!line.empty())
      line += ", ";
    line += alarmName(alarm.kind);
    if (alarm.acknowledged)
      line += " (acknowledged)";
  }
  return line.empty() ? "none" : line;
}

void StationAlarms::onProbe(std::uint16_t address, bool answers) {
  // Only the first probe can raise the alarm. A later one without an answer changes nothing, while
  // any answer clears it.
  const bool atStart = !probedAtStart_;
  probedAtStart_ = true;
  if (!answers && atStart)
    board_.setCondition(AlarmKind::kCardLost, true,
                        "no card answers at " + addressText(address) + " at start");
  else if (answers)
    board_.setCondition(AlarmKind::kCardLost, false);
}

void StationAlarms::onRunStarted() { board_.setCondition(AlarmKind::kStoppedUnexpectedly, false); }

void StationAlarms::onValve(const ValveEvent &event) {
  if (event.source != EventSource::kCycle)
    return;
  // The times are in minutes, hence the 60000: due at 2.0000 and made at 2.0005 is 30 ms late,
  // which a limit of 20 reports. The next cycle step within the limit clears the condition.
  const double lateMs = (event.at.toDouble() - event.due.toDouble()) * 60000.0;
  const std::optional<double> limit = board_.setting(AlarmKind::kValveLate).limit;
  const bool late = limit && lateMs > *limit;
  if (late)
    board_.setCondition(AlarmKind::kValveLate, true,
                        "valve " + std::to_string(event.valve) + " stepped " +
                            fixedText(lateMs, 0) + " ms late (limit " + fixedText(*limit, 3) +
                            " ms)");
  else if (board_.condition(AlarmKind::kValveLate))
    board_.setCondition(AlarmKind::kValveLate, false);
}

void StationAlarms::onRunStopped(StopCause cause, std::uint32_t cyclesCompleted) {
  // No step is late while no cycle runs.
  board_.setCondition(AlarmKind::kValveLate, false);
  // Taken and cleared before the early return, so that a link lost in this run is not blamed for
  // the stop of a later one.
  const bool cardLost = std::exchange(lostWhileRunning_, false);
  if (!cardLost && stopWasAskedFor(cause, controller_.requester(), !exitSignal_.empty()))
    return;
  // An exit gets this far without a lost link only if a signal caused it, so exitSignal_ is not
  // empty where it is used.
  const std::string how = cardLost ? "the card's link was lost"
                          : cause == StopCause::kExit
                              ? "the program was ended by " + exitSignal_
                              : "stopped by " + std::string(controller_.requester());
  board_.setCondition(AlarmKind::kStoppedUnexpectedly, true,
                      "the cycle stopped after " + std::to_string(cyclesCompleted) +
                          " cycles: " + how);
}

void StationAlarms::onOutputs(std::uint16_t, bool) { checkVolume(); }

void StationAlarms::checkVolume() {
  const std::optional<double> limit = board_.setting(AlarmKind::kVolume).limit;
  const double total = meter_.totalMl();
  // Without a limit the total is never over, and a total equal to the limit is not over either.
  const bool over = limit && total > *limit;
  // This runs at every output change and every poll. With a limit of 500, a total of 500.2 sets
  // the condition once; later calls return here until a reset or a higher limit ends it.
  if (over == board_.condition(AlarmKind::kVolume))
    return;
  // The text is a view of a temporary string that lasts only until this call returns, so it must
  // not be held as a view.
  board_.setCondition(AlarmKind::kVolume, over,
                      over ? "pumped " + fixedText(total, 3) + " ml since the last reset (limit " +
                                 fixedText(*limit, 3) + " ml)"
                           : std::string_view());
}

void StationAlarms::raised(AlarmKind kind, const std::string &text) {
  // The stamp is the UTC time of this call, so it tells when the alarm was raised and not when the
  // command gets to run.
  if (command_)
    command_->raised(kind, text, utcStampText(std::chrono::system_clock::now()));
}

} // namespace tavelor
