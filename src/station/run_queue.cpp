/*
 * Runs a list of methods one after another by giving the controller the same menu commands an
 * operator would. An entry goes through beginEntry, which waits for its start time or calls
 * launch; atCycleEnd then decides when it is done, and finishEntry moves on. Waiting entries and
 * the step to the next one advance only in check(), which therefore has to be called repeatedly.
 * `ourRun_` marks a cycle the queue started, and `acting_` is set around the queue's own commands,
 * so that the observer callbacks can tell them from someone else's Run or Stop. Public operations
 * return an empty string on success, otherwise the reason for the refusal.
 */
#include "station/run_queue.h"

#include "model/ids.h"
#include "station/queue_time.h"

namespace tavelor {
namespace {

constexpr std::string_view kBy = "queue";
constexpr double kMsPerMinute = 60000;

// The slot of the one method named `name`, or why there is none.
std::optional<int> slotNamed(const std::vector<std::string> &methods, const std::string &name,
                             std::string &why) {
  std::optional<int> slot;
  for (std::size_t s = 0; s < methods.size(); ++s) {
    if (methods[s] != name)
      continue;
    // The search goes on after a match to find duplicates: in A, B, A the name B gives slot 1,
    // while A is refused because the choice would be ambiguous.
    if (slot) {
      why = "more than one method is named \"" + name + "\"";
      return std::nullopt;
    }
    slot = static_cast<int>(s);
  }
  if (!slot)
    why = "no method is named \"" + name + "\"";
  return slot;
}

// Indexes count from 0 inside the queue and from 1 in messages, so index 0 reads "entry 1".
std::string entryText(std::size_t index) { return "entry " + std::to_string(index + 1); }

} // namespace

// Reports the first problem found and resolves the start time only when the method and the end are
// in order. The range of the minutes is tested as a negated condition so that a NaN is refused
// too. The entry is handed back even with an error, so look at `error` first.
CheckedEntry checkQueueEntry(QueueEntry entry, const std::vector<std::string> &methods) {
  CheckedEntry checked;
  std::string why;
  if (!slotNamed(methods, entry.method, why))
    checked.error = why;
  else if (entry.end == QueueEnd::kCycles && entry.cycles < 1)
    checked.error = "cycles must be 1 or more";
  else if (entry.end == QueueEnd::kMinutes &&
           !(entry.minutes > 0 && entry.minutes <= kMaxQueueMinutes))
    checked.error = "minutes must be more than 0 and at most " + std::to_string(kMaxQueueMinutes);
  if (checked.error.empty() && !entry.startAt.empty()) {
    const StartTime start = resolveStartTime(entry.startAt);
    if (start.error.empty())
      entry.startInstant = start.instant;
    else
      checked.error = start.error;
  }
  checked.entry = std::move(entry);
  return checked;
}

std::string queueStateText(const QueueContents &contents) {
  std::string text(queueStateName(contents.state));
  if (contents.state != QueueState::kIdle && contents.current < contents.entries.size())
    text += " at " + entryText(contents.current);
  return text;
}

RunQueue::RunQueue(Controller &controller, const WallClock &clock, Hooks hooks)
    : controller_(controller), clock_(clock), hooks_(std::move(hooks)) {
  controller_.addObserver(this);
  // The hook captures `this`, which is why the destructor replaces it with an empty one.
  controller_.setCycleEndHook([this](std::uint32_t completed) { atCycleEnd(completed); });
}

RunQueue::~RunQueue() {
  controller_.setCycleEndHook({});
  controller_.removeObserver(this);
}

void RunQueue::restore(QueueContents contents) {
  contents_ = std::move(contents);
  for (QueueEntry &entry : contents_.entries) {
    // The instant is worked out afresh from the entry's text, not taken over from the restored
    // contents.
    entry.startInstant.reset();
    if (entry.startAt.empty())
      continue;
    const StartTime start = resolveStartTime(entry.startAt);
    if (start.error.empty())
      entry.startInstant = start.instant;
  }
  // An index beyond the list would break the accesses to the present entry, so it goes back to the
  // first.
  if (contents_.current >= contents_.entries.size())
    contents_.current = 0;
  if (contents_.entries.empty()) {
    contents_.state = QueueState::kIdle;
    return;
  }
  // An idle or paused queue comes back as it was, without an event. One that was under way is not
  // continued by itself: it becomes interrupted and needs resume() or skip().
  if (!busy() && contents_.state != QueueState::kInterrupted)
    return;
  setState(QueueState::kInterrupted);
  record(QueueAction::kInterrupted);
  notice("queue: interrupted at " + entryText(contents_.current) + " (" +
         contents_.entries[contents_.current].method +
         ") by the program's end; queue resume runs that entry again from its start");
  changed();
}

// `lastIndex` is inclusive, and a name's place in the result is its slot, which slotNamed relies
// on.
std::vector<std::string> RunQueue::methodNames() const {
  const MethodTable &table = controller_.records().image.table;
  std::vector<std::string> names;
  for (int s = 0; s <= table.lastIndex; ++s)
    names.push_back(table.names[static_cast<std::size_t>(s)].str());
  return names;
}

// Allowed in every state: the new entry goes to the end, so `current` still points at the same
// one.
std::string RunQueue::add(QueueEntry entry) {
  CheckedEntry checked = checkQueueEntry(std::move(entry), methodNames());
  if (!checked.error.empty())
    return checked.error;
  contents_.entries.push_back(std::move(checked.entry));
  record(QueueAction::kChanged);
  changed();
  return {};
}

std::string RunQueue::set(std::vector<QueueEntry> entries) {
  if (busy())
    return "the queue runs: pause it first";
  const std::vector<std::string> names = methodNames();
  // The checks work on the parameter, so one bad entry refuses the whole list and leaves the
  // queue's own entries untouched.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    CheckedEntry checked = checkQueueEntry(std::move(entries[i]), names);
    if (!checked.error.empty())
      return entryText(i) + ": " + checked.error;
    entries[i] = std::move(checked.entry);
  }
  contents_.entries = std::move(entries);
  contents_.current = 0;
  setState(QueueState::kIdle);
  record(QueueAction::kChanged);
  changed();
  return {};
}

std::string RunQueue::remove(std::size_t index) {
  if (index >= contents_.entries.size())
    return "the queue has no " + entryText(index);
  if (contents_.state != QueueState::kIdle && index == contents_.current)
    return entryText(index) + " is the queue's present entry";
  contents_.entries.erase(contents_.entries.begin() + static_cast<std::ptrdiff_t>(index));
  // Removing an earlier entry shifts the present one down: with current 3, removing index 1 makes
  // it 2.
  if (contents_.state != QueueState::kIdle && index < contents_.current)
    --contents_.current;
  record(QueueAction::kChanged);
  changed();
  return {};
}

std::string RunQueue::clear() {
  if (busy())
    return "the queue runs: pause it first";
  contents_.entries.clear();
  contents_.current = 0;
  setState(QueueState::kIdle);
  record(QueueAction::kChanged);
  changed();
  return {};
}

std::string RunQueue::start() {
  if (contents_.state != QueueState::kIdle)
    return "the queue is " + std::string(queueStateName(contents_.state)) +
           (contents_.state == QueueState::kRunning || contents_.state == QueueState::kWaiting
                ? ""
                : ": resume it or clear it");
  if (contents_.entries.empty())
    return "the queue is empty";
  if (controller_.runState() == kCycleRunning)
    return "a cycle runs: stop it first";
  // The index and state are set before beginEntry, which reads the present entry and may itself
  // change the state to waiting or paused.
  contents_.current = 0;
  setState(QueueState::kRunning);
  record(QueueAction::kStarted);
  beginEntry();
  changed();
  return {};
}

std::string RunQueue::pause(std::string_view by) {
  if (!busy())
    return "the queue is " + std::string(queueStateName(contents_.state));
  pauseWith(by, {});
  return {};
}

// The present entry begins anew, so cycles and minutes done before the pause do not count towards
// its end.
std::string RunQueue::resume() {
  if (contents_.state != QueueState::kPaused && contents_.state != QueueState::kInterrupted)
    return "the queue is " + std::string(queueStateName(contents_.state));
  if (controller_.runState() == kCycleRunning)
    return "a cycle runs: stop it first";
  setState(QueueState::kRunning);
  record(QueueAction::kResumed);
  beginEntry();
  changed();
  return {};
}

std::string RunQueue::skip() {
  if (contents_.state == QueueState::kIdle)
    return "the queue is idle";
  // Recorded before the index moves, so that the event names the entry being skipped. A paused or
  // interrupted queue stays in that state and only points at the next entry.
  record(QueueAction::kSkipped);
  if (busy()) {
    stopOurRun();
    finishEntry(true);
  } else if (++contents_.current >= contents_.entries.size()) {
    endQueue();
  }
  changed();
  return {};
}

void RunQueue::check() {
  // While a question is open or the queue is held, nothing starts; a due entry stays due for a
  // later check.
  if (controller_.questionOpen() || (hooks_.held && hooks_.held()))
    return;
  if (nextDue_) {
    nextDue_ = false;
    beginEntry();
    changed();
    return;
  }
  if (contents_.state != QueueState::kWaiting)
    return;
  const QueueEntry &entry = contents_.entries[contents_.current];
  const auto now = clock_.now();
  // The instant itself counts as reached. An entry without one is launched straight away.
  if (entry.startInstant && now < *entry.startInstant)
    return;
  launch(entry.startInstant
             ? std::chrono::duration_cast<std::chrono::milliseconds>(now - *entry.startInstant)
             : std::chrono::milliseconds(0));
  changed();
}

// The present entry: it waits for its start time, or runs at once (late when the time has
// passed already).
void RunQueue::beginEntry(std::optional<std::chrono::milliseconds> lateBy) {
  const QueueEntry &entry = contents_.entries[contents_.current];
  if (entry.startInstant) {
    const auto now = clock_.now();
    if (now < *entry.startInstant) {
      setState(QueueState::kWaiting);
      record(QueueAction::kWaiting);
      return;
    }
    lateBy = std::chrono::duration_cast<std::chrono::milliseconds>(now - *entry.startInstant);
  }
  launch(lateBy);
}

void RunQueue::launch(std::optional<std::chrono::milliseconds> late) {
  const std::size_t index = contents_.current;
  const QueueEntry &entry = contents_.entries[index];
  std::string why;
  // The name is looked up again because the method table may have changed since the entry was
  // added; a method that is gone or no longer unique pauses the queue.
  const std::optional<int> slot = slotNamed(methodNames(), entry.method, why);
  if (!slot) {
    pauseWith(kBy, why);
    notice("queue: paused at " + entryText(index) + ": " + why);
    return;
  }
  if (entry.startInstant && !entry.startAt.empty() && !late)
    late = std::chrono::milliseconds(0);
  setState(QueueState::kRunning);
  QueueEventInfo info;
  if (late)
    info.lateMs = late->count();
  record(QueueAction::kEntry, info);
  // Selecting a method and pressing Run notify this object as well; the flag keeps onRunStarted
  // from taking the queue's own start for someone else's.
  acting_ = true;
  std::optional<ControllerNotice> refused =
      controller_.unattended([&] { controller_.menuCommand(methodEntryId(*slot)); }, kBy);
  // Run is sent only when the selection was not refused, as otherwise the wrong method could
  // start.
  if (!refused)
    refused = controller_.unattended([&] { controller_.menuCommand(id::kRun); }, kBy);
  acting_ = false;
  // The controller's state decides, not the lack of a refusal: Run may return without a cycle
  // having started.
  ourRun_ = controller_.runState() == kCycleRunning;
  if (!ourRun_) {
    const std::string text = refused ? refused->text : "Run did not start a cycle";
    pauseWith(kBy, text);
    notice("queue: paused at " + entryText(index) + ": " + text);
  }
}

void RunQueue::atCycleEnd(std::uint32_t completed) {
  // The hook also fires for cycles the queue did not start, and those must not count towards an
  // entry.
  if (!ourRun_ || contents_.state != QueueState::kRunning)
    return;
  const QueueEntry &entry = contents_.entries[contents_.current];
  bool done = false;
  if (entry.end == QueueEnd::kCycles) {
    done = completed >= static_cast<std::uint32_t>(entry.cycles);
  } else if (entry.end == QueueEnd::kMinutes) {
    // Unsigned subtraction stays right when the tick count wraps once: now 100 and start
    // 4294967196 give 200 ms. The time is looked at only when a cycle ends, so with cycles of 4
    // minutes an entry of 10 minutes stops at 12.
    const std::uint32_t ms = controller_.clock().now() - controller_.runStartTick();
    done = static_cast<double>(ms) >= entry.minutes * kMsPerMinute;
  }
  // An entry that ends by neither cycles nor minutes gets here with `done` false, and its run goes
  // on until something else stops it.
  if (!done)
    return;
  stopOurRun();
  finishEntry(false);
  changed();
}

// Sends Stop only for a cycle that the queue started and that still runs; otherwise it just clears
// the mark. `acting_` keeps onRunStopped from treating this Stop as the operator's and pausing the
// queue.
void RunQueue::stopOurRun() {
  if (!ourRun_ || controller_.runState() != kCycleRunning) {
    ourRun_ = false;
    return;
  }
  acting_ = true;
  controller_.unattended([&] { controller_.menuCommand(id::kStop); }, kBy);
  acting_ = false;
  ourRun_ = false;
}

// The present entry is over: the queue ends after it (`then` stop, or the last), or the next
// begins at the next check, outside the tick that ended this one.
void RunQueue::finishEntry(bool skipped) {
  const QueueEntry &entry = contents_.entries[contents_.current];
  // Skipping overrides a `then` of stop, so the queue goes on to the next entry if there is one.
  if ((!skipped && entry.then == QueueThen::kStop) ||
      contents_.current + 1 >= contents_.entries.size()) {
    endQueue();
    return;
  }
  ++contents_.current;
  setState(QueueState::kRunning);
  nextDue_ = true;
}

void RunQueue::endQueue() {
  // Recorded before the index returns to 0, so the event can still name the last entry. When
  // skip() has moved past the end, it carries no index or name.
  record(QueueAction::kEnded);
  nextDue_ = false;
  contents_.current = 0;
  setState(QueueState::kIdle);
}

void RunQueue::pauseWith(std::string_view by, std::string reason) {
  // The pause is set and recorded before the Stop goes out, so the record shows the pause first.
  // Dropping `nextDue_` keeps a later check from starting the next entry in spite of the pause.
  const bool stop = ourRun_;
  nextDue_ = false;
  setState(QueueState::kPaused);
  QueueEventInfo info;
  info.reason = reason;
  info.by = by;
  record(QueueAction::kPaused, info);
  if (stop)
    stopOurRun();
  ourRun_ = false;
  changed();
}

void RunQueue::onRunStarted() {
  if (acting_ || !busy())
    return;
  // Someone else's Run: their cycle goes on, and the queue waits for them.
  pauseWith(controller_.requester(), "Run");
}

void RunQueue::onRunStopped(StopCause cause, std::uint32_t /*cyclesCompleted*/) {
  // An exit leaves the state as it is; restore() turns a queue that was under way into an
  // interrupted one.
  if (acting_ || cause == StopCause::kExit || !ourRun_)
    return;
  // Cleared before pauseWith, which would otherwise send a Stop for a cycle that has already
  // ended.
  ourRun_ = false;
  if (contents_.state == QueueState::kRunning)
    pauseWith(controller_.requester(), "Stop");
}

void RunQueue::setState(QueueState state) {
  const bool was = interrupted();
  contents_.state = state;
  // The listener hears only about entering or leaving the interrupted state, not about other
  // changes.
  if (was != interrupted() && interruptedListener_)
    interruptedListener_(interrupted());
}

void RunQueue::record(QueueAction action, QueueEventInfo info) {
  if (!hooks_.record)
    return;
  info.action = action;
  std::string startAt;
  // Changes and starts concern the whole list and carry its length; other actions describe the
  // present entry, with an index that counts from 0, unlike the messages. The bounds test covers
  // an index that skip() has moved past the end.
  if (action == QueueAction::kChanged || action == QueueAction::kStarted) {
    info.entries = static_cast<std::int64_t>(contents_.entries.size());
  } else if (contents_.current < contents_.entries.size()) {
    const QueueEntry &entry = contents_.entries[contents_.current];
    info.index = static_cast<std::int64_t>(contents_.current);
    info.name = entry.method;
    if ((action == QueueAction::kWaiting || action == QueueAction::kEntry) && entry.startInstant)
      startAt = utcStampText(*entry.startInstant);
    info.startAt = startAt;
  }
  hooks_.record(queueEvent(info));
}

void RunQueue::notice(const std::string &line) {
  if (hooks_.notice)
    hooks_.notice(line);
}

void RunQueue::changed() {
  if (hooks_.changed)
    hooks_.changed();
}

} // namespace tavelor
