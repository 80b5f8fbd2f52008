// The cycle runner and the manual pump and valve controls.
#include "cycle/controller.h"
#include "model/ids.h"
#include "model/number_text.h"

namespace tavelor {

namespace {
const Real6 kFastRotationVolts = Real6::fromInt(5);
}

void Controller::startCycle() {
  if (runState_ == kCycleRunning)
    return;
  setRadio(id::kRotatingStop, false);
  setRadio(id::kRotatingStart, true);
  // The nested rotation action has just stored 204; the cycle overrides it.
  runState_ = kCycleRunning;
  view_->startCycleTimer();
  cycleStartTick_ = clock_.now();
  view_->setStatusText("Working");
  lastTimeText_.clear();
}

void Controller::stopCycle() {
  setRadio(id::kRotatingStart, false);
  setRadio(id::kRotatingStop, true);
  view_->eraseCursor();
  view_->drawChart();
  view_->setTimeText("");
}

void Controller::onRotationChanged() {
  if (radioChecked(id::kRotatingStart)) {
    setMenuChecked(id::kRotatingStart, true);
    setMenuChecked(id::kRotatingStop, false);
    runState_ = kRotatingByHand;
    schedule_.speedIndex = 0;
  }
  if (radioChecked(id::kRotatingStop)) {
    setMenuChecked(id::kRotatingStart, false);
    setMenuChecked(id::kRotatingStop, true);
    view_->stopCycleTimer();
    runState_ = kStopped;
    view_->setStatusText("");
    view_->eraseCursor();
  }
  schedule_.valve1Index = 0;
  schedule_.valve2Index = 0;
  applyOutputs();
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
}

CycleTickStep Controller::onCycleTick() {
  CycleTickStep step;
  step.t = elapsedMinutes(clock_.now(), cycleStartTick_);
  step.due = advanceDueEntries(schedule_, step.t);
  // Every tick writes the outputs and pulses, so the pulse lasts as long on every tick.
  applyOutputs();
  card_.pulseValves(step.due.valve1, step.due.valve2);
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
    step.restarted = true;
  }
  return step;
}

void Controller::nextSpeed() {
  if (runState_ != kCycleRunning)
    advanceSpeedByHand(schedule_);
  applyOutputs();
}

void Controller::fastRotation() {
  if (runState_ == kStopped)
    selectRadioOfPair(id::kRotatingStop, id::kRotatingStart);
  MethodRecord &method = records_.workingMethod;
  const OutputMode remembered = method.outputMode.get();
  method.outputMode.set(kModeVoltage);
  applyOutputs(kFastRotationVolts);
  method.outputMode.set(remembered);
}

void Controller::stepValves(bool valve1, bool valve2) { card_.pulseValves(valve1, valve2); }

} // namespace tavelor
