// The cycle runner and the manual pump and valve controls.
#include "cycle/controller.h"
#include "model/ids.h"
#include "model/number_text.h"
#include "model/origin_names.h"

namespace tavelor {

namespace {
const Real6 kFastRotationVolts = Real6::fromInt(5);
}

void Controller::startCycle() {
  if (runState_ == kCycleRunning)
    return;
  starting_ = true;
  setRadio(id::kRotatingStop, false);
  setRadio(id::kRotatingStart, true);
  starting_ = false;
  // The nested rotation action has just stored 204; the cycle overrides it.
  runState_ = kCycleRunning;
  timer_->start();
  cycleStartTick_ = clock_.now();
  runStartTick_ = cycleStartTick_;
  view_->setStatusText("Working");
  lastTimeText_.clear();
  cycleNumber_ = 1;
  tell([](ControllerObserver &o) { o.onRunStarted(); });
}

void Controller::stopCycle() {
  stopping_ = true;
  setRadio(id::kRotatingStart, false);
  setRadio(id::kRotatingStop, true);
  stopping_ = false;
  view_->eraseCursor();
  view_->drawChart();
  lastTimeText_.clear();
  view_->setTimeText(lastTimeText_);
}

bool Controller::stopForLostCard(std::string_view message) {
  if (runState_ != kCycleRunning)
    return false;
  actingAs(kCycleOrigin, {}, [this] { menuCommand(id::kStop); });
  notify(MessageKind::kWarning, std::string(message));
  return true;
}

void Controller::onRotationChanged() {
  const RunState before = runState_;
  if (radioChecked(id::kRotatingStart)) {
    setMenuChecked(id::kRotatingStart, true);
    setMenuChecked(id::kRotatingStop, false);
    runState_ = kRotatingByHand;
    schedule_.speedIndex = 0;
  }
  if (radioChecked(id::kRotatingStop)) {
    setMenuChecked(id::kRotatingStart, false);
    setMenuChecked(id::kRotatingStop, true);
    timer_->stop();
    runState_ = kStopped;
    view_->setStatusText("");
    view_->eraseCursor();
  }
  schedule_.valve1Index = 0;
  schedule_.valve2Index = 0;
  // The pump turning on or off is the cause of its write, also inside another operation.
  withCause(
      EventSource::kRotation, [this] { applyOutputs(); }, runState_ != before);
  tellRunStateChange(before);
}

void Controller::tellRunStateChange(RunState before) {
  if (runState_ == before || observers_.empty())
    return;
  if (before == kCycleRunning && runState_ == kStopped) {
    const StopCause cause = stopping_ ? StopCause::kStop : StopCause::kRotatingStop;
    tell([&](ControllerObserver &o) { o.onRunStopped(cause, cycleNumber_ - 1); });
  }
  if (!starting_ && (runState_ == kRotatingByHand || before == kRotatingByHand))
    tell([&](ControllerObserver &o) { o.onRotation(runState_); });
}

void Controller::onDirectionChanged() {
  MethodRecord &method = records_.workingMethod;
  const Direction present = method.direction.get();
  if (present == kLeft || present == kRight)
    setMenuChecked(present, false);
  if (radioChecked(id::kRightDirection))
    method.direction.set(kRight);
  if (radioChecked(id::kLeftDirection))
    method.direction.set(kLeft);
  const Direction now = method.direction.get();
  if (now == kLeft || now == kRight)
    setMenuChecked(now, true);
  applyOutputs();
  if (now != present)
    tell([&](ControllerObserver &o) { o.onDirection(now); });
}

CycleTickStep Controller::onCycleTick() {
  CycleTickStep step;
  actingAs(kCycleOrigin, {}, [&] { step = cycleTick(); });
  return step;
}

CycleTickStep Controller::cycleTick() {
  CycleTickStep step;
  step.t = elapsedMinutes(clock_.now(), cycleStartTick_);
  const std::int16_t speedWritten = writtenSpeed_;
  step.due = advanceDueEntries(schedule_, step.t);
  // Every tick writes the outputs and pulses, so the pulse lasts as long on every tick.  A
  // speed that came due is told with its timing below.
  withCause(EventSource::kCycle, [&] { applyOutputs(schedule_.speedIndex != speedWritten); });
  card_.pulseValves(step.due.valve1, step.due.valve2);
  if (!observers_.empty())
    tellTickEvents(step, speedWritten);
  step.cursorX = cursorColumn(chartRect_.left, step.t, schedule_.pixelsPerMinute);
  // The time text only when it changes, then the cursor.
  std::string timeText = realToText(step.t, 2);
  if (timeText != lastTimeText_) {
    lastTimeText_ = std::move(timeText);
    view_->setTimeText(lastTimeText_);
  }
  view_->moveCursor(step.cursorX);
  if (cycleEnded(step.t, schedule_)) {
    // Read again: the restart counts from the end of this tick's work.
    cycleStartTick_ = clock_.now();
    resetRunIndexes(schedule_);
    ++cycleNumber_;
    const RunState before = runState_;
    if (cycleEndHook_)
      cycleEndHook_(cycleNumber_ - 1);
    if (runState_ == before) {
      step.restarted = true;
      tell([&](ControllerObserver &o) { o.onRestart(cycleNumber_); });
    }
  }
  return step;
}

// The speed the tick wrote when it is another than the card had (one that came due, or the
// first entry again in a new cycle, due at 0) and the valves that stepped, after the tick's
// card work.
void Controller::tellTickEvents(const CycleTickStep &step, std::int16_t speedWritten) {
  const std::int16_t index = schedule_.speedIndex;
  if (index != speedWritten)
    tellSpeed(EventSource::kCycle,
              index > speedWritten ? entryAt(schedule_.pumpTimes, index - 1) : Real6(), step.t);
  const std::pair<bool, const EventList *> valves[] = {{step.due.valve1, &schedule_.valve1Times},
                                                       {step.due.valve2, &schedule_.valve2Times}};
  const std::int16_t indexes[] = {schedule_.valve1Index, schedule_.valve2Index};
  for (int v = 0; v < 2; ++v) {
    if (!valves[v].first)
      continue;
    const ValveEvent event{EventSource::kCycle, v + 1, entryAt(*valves[v].second, indexes[v] - 1),
                           step.t};
    tell([&](ControllerObserver &o) { o.onValve(event); });
  }
}

void Controller::tellSpeed(EventSource source, Real6 due, Real6 at) {
  const MethodRecord &method = records_.workingMethod;
  const Real6 value = schedule_.currentSpeed();
  // Told right after the write: the card holds the count of this speed.
  const SpeedEvent event{
      source, schedule_.speedIndex, value, method.outputMode.get(), card_.dacWord(), due, at};
  tell([&](ControllerObserver &o) { o.onSpeed(event); });
}

void Controller::nextSpeed() {
  const bool byHand = runState_ != kCycleRunning;
  if (byHand)
    advanceSpeedByHand(schedule_);
  withCause(EventSource::kManual, [&] { applyOutputs(byHand); });
  if (byHand && !observers_.empty())
    tellSpeed(EventSource::kManual, Real6(), Real6());
}

void Controller::fastRotation() {
  if (runState_ == kStopped)
    selectRadioOfPair(id::kRotatingStop, id::kRotatingStart);
  MethodRecord &method = records_.workingMethod;
  const OutputMode remembered = method.outputMode.get();
  method.outputMode.set(kModeVoltage);
  const std::uint16_t before = card_.dacWord();
  applyOutputs(kFastRotationVolts);
  method.outputMode.set(remembered);
  // The next schedule write returns from the fast count.
  heldCause_ = EventSource::kFastEnd;
  if (card_.dacWord() != before) {
    const SpeedEvent event{EventSource::kFast,
                           schedule_.speedIndex,
                           kFastRotationVolts,
                           kModeVoltage,
                           card_.dacWord(),
                           Real6(),
                           Real6()};
    tell([&](ControllerObserver &o) { o.onSpeed(event); });
  }
  tell([](ControllerObserver &o) { o.onFast(); });
}

void Controller::stepValves(bool valve1, bool valve2) {
  card_.pulseValves(valve1, valve2);
  for (int v : {1, 2}) {
    if (v == 1 ? !valve1 : !valve2)
      continue;
    const ValveEvent event{EventSource::kManual, v, Real6(), Real6()};
    tell([&](ControllerObserver &o) { o.onValve(event); });
  }
}

} // namespace tavelor
