/*
 * Turns what the controller reports into record events, a pumped volume and valve positions. A
 * typical callback brings the meter up to date where volume matters, builds an event, adds its
 * origin and hands it to the record; if the state changed, saveState() comes last, because it
 * passes on the record's count and that count must include the new event. The record object exists
 * even when its file could not be opened, while the saver exists only if this program keeps the
 * state. Failures on the two writer threads change only the notices and the write flags, which the
 * alarms pick up later.
 */
#include "station/station.h"

#include <ctime>

#include <unistd.h>

#include <utility>

#include "model/number_text.h"
#include "station/process_context.h"
#include "station/record_events.h"

namespace tavelor {

namespace {

// Only a step made by the cycle has a due time worth comparing with the actual one; other sources
// give no timing.
std::optional<CycleTiming> timingOf(EventSource source, Real6 due, Real6 at) {
  if (source != EventSource::kCycle)
    return std::nullopt;
  return CycleTiming{due.toDouble(), at.toDouble()};
}

} // namespace

Station::Station(Controller &controller, StationOptions options)
    : controller_(controller), options_(std::move(options)), notices_(options_.stream) {
  const std::string &folder = controller_.startupDirectory();
  const OpenedRecord opened = createRecordFile(folder, std::chrono::system_clock::now());
  std::unique_ptr<RecordOutput> output;
  if (opened.fd >= 0)
    output = std::make_unique<FileRecordOutput>(opened.fd);
  else {
    const std::string line = recordOpenFailureLine(options_.program, opened);
    // The alarms do not exist yet at this point. The flag waits in writing_ until their poll()
    // turns it into an alarm.
    writing_.set(WriteFailures::kRecord, true, line);
    notices_.post(line);
  }
  // The status handler runs on the record's writer thread: it only posts a line and marks the
  // record failing or not, for the alarms to take on the program's loop.
  record_ = std::make_unique<RunRecord>(
      std::move(output), opened.fd >= 0 ? opened.path : std::string(),
      options_.recordClock ? options_.recordClock : programClock(options_.start),
      [this, path = opened.path](const RecordStatus &status) {
        const std::string line = recordStatusLine(options_.program, path, status);
        // Any status other than kFailed clears the flag, so the alarm's condition can end at the
        // next poll.
        writing_.set(WriteFailures::kRecord, status.kind == RecordStatus::Kind::kFailed, line);
        notices_.post(line);
      });
  if (options_.recordKey)
    record_->sealWith(options_.recordKey);

  // Looked up apart from the load, so that a file which is simply missing can be recorded as a
  // reset even though the load reports no problem.
  const bool stateFound = access(stateFilePath(folder).c_str(), F_OK) == 0;
  StateLoad load = loadStationState(folder);
  // Promised only when this program keeps the state: without a saver nothing here replaces the
  // damaged file.
  if (load.damaged && options_.keepsState)
    load.problem +=
        "; it is kept as " + stateFilePath(folder) + kDamagedStateSuffix + " before it is replaced";
  if (!load.problem.empty()) {
    notices_.post(stateLoadProblemLine(options_.program, load.problem));
    stateReset_ = stateResetEvent("damaged", load.problem);
  } else if (!stateFound) {
    stateReset_ = stateResetEvent("missing", {});
  }
  state_ = std::move(load.state);
  // The meter continues from the saved total, so the volume goes on across restarts of the
  // program.
  meter_ = VolumeMeter(state_.volumeMl);
  if (options_.keepsState) {
    // Done before the saver is created, so that no temporary file of its own can be taken for a
    // leftover.
    removeLeftoverStateFiles(folder);
    removeLeftoverSaves(folder, kAlarmsFileName);
    StateSaverHooks hooks;
    hooks.onFailure = [this](const ConfigResult &result) {
      const std::string line = stateSaveFailureLine(options_.program, result);
      writing_.set(WriteFailures::kState, true, line);
      notices_.post(line);
    };
    hooks.onWorksAgain = [this] { writing_.set(WriteFailures::kState, false); };
    // The record outlives the saver (declared before it).
    hooks.awaitRecord = [record = record_.get()](std::uint64_t event) {
      record->waitWritten(event);
    };
    hooks.damaged = std::move(load.damaged);
    saver_ = std::make_unique<StateSaver>(folder, std::move(hooks));
  }
  // Registered before the alarms register themselves in their constructor, since their onOutputs()
  // reads the meter that this object's onOutputs() brings up to date.
  controller_.addObserver(this);
  StationAlarmsOptions alarms{options_.program, options_.alarmCommand, options_.alarmEnvironment,
                              options_.alarmClock,
                              [this](const std::string &line) { notices_.post(line); }};
  alarms.environment.emplace_back("TAVELOR_PROGRAM", options_.program);
  alarms.environment.emplace_back("TAVELOR_FOLDER", folder);
  alarms.environment.emplace_back("TAVELOR_RECORD", record_->path());
  alarms_ =
      std::make_unique<StationAlarms>(controller_, *record_, meter_, writing_, std::move(alarms));
}

Station::~Station() {
  // The alarms refer to the record, the meter and the write flags and remove themselves as an
  // observer, so they go while all of these still exist.
  alarms_.reset();
  controller_.removeObserver(this);
  // The saver and the record write what is left as they go.
}

void Station::recordStart(const LoadOutcome &loaded) {
  const ProcessContext context = processContext(std::chrono::system_clock::now());
  const DeviceSettings &live = controller_.records().liveSettings;
  StartInfo info;
  info.program = options_.program;
  info.version = options_.version;
  info.card = options_.cardKind;
  info.address = controller_.card().portAddress();
  info.folder = controller_.startupDirectory();
  info.configFound = loaded.found;
  info.loadError = loaded.result.error;
  info.timeFactor = options_.timeFactor;
  info.arguments = &options_.arguments;
  info.user = context.user;
  info.host = context.host;
  info.utcOffset = context.utcOffset;
  // The mode and the factors come from the controller's records, so the start event shows the
  // values in force even when the load failed.
  info.mode = controller_.records().workingMethod.outputMode.get();
  info.speedFactor = live.speedFactor.toDouble();
  info.volumeFactor = live.volumeFactor.toDouble();
  record_->record(startEvent(info));
  // Held since the constructor so that the start event comes first. The exchange empties it, so a
  // second call would not record the reset again.
  if (stateReset_)
    record_->record(*std::exchange(stateReset_, std::nullopt));
}

void Station::recordAction(RecordEvent event) {
  // The origin is whoever the controller names at the time of this call, so an event has to be
  // recorded from within the callback it belongs to.
  record_->record(std::move(addOrigin(event, {controller_.requester(), controller_.claimedBy()})));
}

Origin Station::exitOrigin() const {
  // A signal gets an empty origin, so that whoever made the latest request is not named as the
  // cause.
  if (!exitCause_.signal.empty())
    return {};
  return {controller_.requester(), controller_.claimedBy()};
}

void Station::saveState() {
  // Between saves the live total is in the meter alone; state() shows the total as of the latest
  // call here.
  state_.volumeMl = meter_.totalMl();
  // After every line recorded so far, the one that explains this state among them.
  if (saver_)
    saver_->save(state_, record_->taken());
}

void Station::onProbe(std::uint16_t address, bool answers) {
  // The first probe is the check at start and each later one a check from the setup: three probes
  // give kStart, kSetup, kSetup.
  const InterfaceCheck when = probedAtStart_ ? InterfaceCheck::kSetup : InterfaceCheck::kStart;
  probedAtStart_ = true;
  record_->record(interfaceEvent(when, address, answers));
}

void Station::onRunStarted() {
  // The volume is counted from the tick the controller holds as the run's start, not from the
  // moment this callback arrives.
  meter_.startRun(controller_.runStartTick());
  const ControllerRecords &records = controller_.records();
  const MethodTable &table = records.image.table;
  // The event carries both the slot and its menu number, which runs the other way: with a
  // lastIndex of 4, slot 1 has the number 3 and slot 4 the number 0.
  const int slot = table.currentIndex;
  recordAction(runEvent(slot, table.lastIndex - slot,
                        table.names[static_cast<std::size_t>(slot)].view(), records.workingMethod,
                        records.liveSettings, meter_.takeHandMl()));
}

void Station::onSpeed(const SpeedEvent &e) {
  recordAction(speedEvent(e.source, e.index, e.value.toDouble(), e.mode, e.dacCount,
                          timingOf(e.source, e.due, e.at)));
}

void Station::onValve(const ValveEvent &e) {
  // Valves count from 1 and the array from 0, so valve 2 is valves[1]. The step is made before
  // saveState(), so that the saved position includes it.
  const int position = stepValve(state_.valves[static_cast<std::size_t>(e.valve - 1)]);
  recordAction(valveEvent(e.valve, e.source, timingOf(e.source, e.due, e.at), position));
  saveState();
}

void Station::onRestart(std::uint32_t cycle) {
  recordAction(restartEvent(static_cast<int>(cycle)));
}

void Station::onRunStopped(StopCause cause, std::uint32_t cyclesCompleted) {
  // Read once and used for both the volume and the run's length, so that the two end at the same
  // tick.
  const std::uint32_t now = controller_.clock().now();
  meter_.stopRun(now);
  const StopHow how = cause == StopCause::kStop   ? StopHow::kStop
                      : cause == StopCause::kExit ? StopHow::kExit
                                                  : StopHow::kRotatingStop;
  RecordEvent event = stopEvent(how, static_cast<int>(cyclesCompleted), meter_.runMl(),
                                elapsedMinutes(now, controller_.runStartTick()).toDouble());
  // An exit in the middle of a run takes its origin from exitOrigin(), which leaves it empty after
  // a signal; recordAction() would name the latest requester.
  if (cause == StopCause::kExit)
    record_->record(std::move(addOrigin(event, exitOrigin())));
  else
    recordAction(std::move(event));
  // Follows the stop event, so that the seal comes after the line that closes the run.
  record_->seal();
  saveState();
}

void Station::onRotation(RunState state) {
  // Counts the volume up to this moment before any of it is taken for the event below.
  meter_.advance(controller_.clock().now());
  const bool rotating = state == kRotatingByHand;
  // At the start of turning by hand there is no amount to tell, so 0.0 is given and the meter's
  // hand volume is not taken. It is taken when the turning ends.
  recordAction(rotationEvent(rotating, rotating ? 0.0 : meter_.takeHandMl()));
  // The turning by hand has ended: the total it added is kept as a run's is.
  if (!rotating)
    saveState();
}

void Station::onDirection(Direction direction) { recordAction(directionEvent(direction)); }

void Station::onFast() { recordAction(fastEvent(controller_.card().dacWord())); }

void Station::onEdit(int fieldId, std::string_view before, std::string_view text) {
  // The callback has the old text first, editEvent() the new one. Both are string views, so the
  // compiler would not notice a swap.
  recordAction(editEvent(fieldId, text, before));
}

void Station::onMethod(MethodChange change, int slot, std::string_view name) {
  const MethodAction action = change == MethodChange::kSelect   ? MethodAction::kSelect
                              : change == MethodChange::kInsert ? MethodAction::kInsert
                                                                : MethodAction::kDelete;
  // The number the Methods menu showed for the slot when the change was made.
  const int last = controller_.records().image.table.lastIndex;
  // After a delete lastIndex is already one lower, so 1 is added back. Deleting slot 1 of slots 0
  // to 4 leaves a lastIndex of 3, and 3 + 1 - 1 gives 3, the same as 4 - 1 before the delete.
  const int number = change == MethodChange::kDelete ? last + 1 - slot : last - slot;
  recordAction(methodEvent(action, slot, number, name));
}

void Station::onSave(const ConfigResult &result) {
  recordAction(saveEvent(result.path, result.error));
}

void Station::onOutputs(std::uint16_t dacCount, bool rotating) {
  // Only the meter is told. The volume reaches the state file with the next callback that calls
  // saveState().
  meter_.setOutput(controller_.clock().now(), dacCount, rotating,
                   controller_.records().liveSettings.volumeFactor.toDouble());
}

void Station::onOutputMode(OutputMode before, OutputMode now) {
  recordAction(outputModeEvent(before, now));
}

void Station::onCalibration(const DeviceSettings &before, const DeviceSettings &now) {
  recordAction(calibrationEvent(before.speedFactor.toDouble(), before.volumeFactor.toDouble(),
                                now.speedFactor.toDouble(), now.volumeFactor.toDouble()));
}

void Station::onAddress(std::uint16_t before, std::uint16_t now) {
  recordAction(addressEvent(before, now));
}

void Station::onExit() {
  // A second call does nothing, so the exit event is recorded once.
  if (ended_)
    return;
  ended_ = true;
  meter_.advance(controller_.clock().now());
  RecordEvent event = exitEvent(meter_.takeHandMl(), exitCause_);
  record_->record(std::move(addOrigin(event, exitOrigin())));
  record_->seal();
  saveState();
  // Waits for both writer threads before the program goes on to end. The record comes first, as
  // the saver's thread waits for it before writing the state.
  record_->flush();
  if (saver_)
    saver_->flush();
}

void Station::noteNotice(std::string_view severity, std::string_view text) {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  // Fills the local struct instead of the C library's shared one. The stamp made from it has 20
  // characters, well within the buffer.
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  // The status carries the newest ones; a program that runs for months keeps no more.
  if (shownNotices_.size() >= kShownNotices)
    shownNotices_.erase(shownNotices_.begin());
  shownNotices_.push_back({std::string(text), stamp, std::string(severity)});
  record_->record(noticeEvent(severity, text));
}

void Station::fillSnapshot(StationSnapshot &s) const {
  const RunState state = controller_.runState();
  s.runState = state;
  const ControllerRecords &records = controller_.records();
  s.methodName = records.image.table.names[records.image.table.currentIndex].str();
  const bool running = state == kCycleRunning;
  // Measured from the start of the current cycle, while the stop event measures from the start of
  // the whole run. It is 0 when no cycle runs.
  s.elapsedMinutes =
      running ? elapsedMinutes(controller_.clock().now(), controller_.cycleStartTick()).toDouble()
              : 0;
  s.cycle = running ? static_cast<int>(controller_.cycleNumber()) : 0;
  s.speedIndex = controller_.schedule().speedIndex;
  s.dacCount = controller_.card().dacWord();
  s.rotating = (controller_.card().latch() & latch::kRotating) != 0;
  s.valves = state_.valves;
  // Both volumes are read as the meter holds them; nothing in this const method advances it.
  s.runVolumeMl = meter_.runMl();
  s.totalVolumeMl = meter_.totalMl();
  s.queue = queue_ ? queueStateText(queue_->contents()) : std::string();
  takeRecordInto(s, *record_, notices_);
  s.alarms = alarms_->activeLine();
}

bool Station::setValvePosition(int valve, int position) {
  if (valve < 1 || valve > 2)
    return false;
  ValvePosition &v = state_.valves[static_cast<std::size_t>(valve - 1)];
  const int before = v.position;
  // The qualified name selects the namespace's free function. Unqualified, the call would find
  // this member, whose parameters do not fit.
  if (!tavelor::setValvePosition(v, position))
    return false;
  recordAction(positionSetEvent(valve, before, v.position));
  saveState();
  return true;
}

bool Station::setValvePositionCount(int valve, int positions) {
  if (valve < 1 || valve > 2)
    return false;
  ValvePosition &v = state_.valves[static_cast<std::size_t>(valve - 1)];
  const int before = v.positions;
  if (!tavelor::setValvePositionCount(v, positions))
    return false;
  // The position is read after the count has changed, so the event shows the pair now in force.
  recordAction(positionsEvent(valve, before, v.positions, v.position));
  saveState();
  return true;
}

void Station::noteCardLink(CardLink state, std::string_view card, const std::string &line) {
  // Recorded before the alarms hear of it, so that the link's change stands in the record ahead of
  // any alarm event it causes.
  record_->record(cardEvent(state, card));
  notices_.postQuietly(line);
  alarms_->cardLink(state, card);
}

void Station::resetTotalVolume() {
  // The recorded amount has to include what was pumped up to now, and the event has to be built
  // before resetTotal() discards that total.
  meter_.advance(controller_.clock().now());
  recordAction(volumeResetEvent(meter_.totalMl()));
  meter_.resetTotal();
  saveState();
  // Lets a volume alarm end at once instead of at the next regular poll.
  alarms_->poll();
}

} // namespace tavelor
