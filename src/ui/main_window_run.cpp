// The cycle runner and the manual pump and valve controls of the main window.
#include <QLabel>

#include "cycle/cycle_runner_step.h"
#include "cycle/cycle_tick.h"
#include "model/ids.h"
#include "model/number_text.h"
#include "ui/chart_canvas.h"
#include "ui/command_menu.h"
#include "ui/cycle_timer.h"
#include "ui/main_controls.h"
#include "ui/main_window.h"
#include "ui/radio_group.h"

namespace tavelor {

namespace {
const Real6 kFastRotationVolts = Real6::fromInt(5);
}

// A start during a running cycle is ignored, so the start tick is not moved. The radio change runs
// the rotation action, which resets the schedule indexes and writes the outputs; the cycle's own
// state must be set after it, or it would remain rotation by hand.
void MainWindow::startCycle() {
  if (runState_ == kCycleRunning)
    return;
  setRadio(id::kRotatingStop, false);
  setRadio(id::kRotatingStart, true);
  // The nested rotation action has just stored 204; the cycle overrides it.
  runState_ = kCycleRunning;
  cycleTimer_->start();
  cycleStartTick_ = env_.clock.now();
  controls_->statusText->setText(QStringLiteral("Working"));
  // stopCycle blanks the label but keeps this text. Without the reset, a first time equal to the
  // last one of the previous cycle would count as unchanged and not be shown.
  lastTimeText_.clear();
}

// The timer and the run state are not touched here: checking the stop radio leads to
// onRotationChanged, which stops the timer and stores kStopped.
void MainWindow::stopCycle() {
  setRadio(id::kRotatingStart, false);
  setRadio(id::kRotatingStop, true);
  canvas_->eraseCursor();
  canvas_->drawChart();
  controls_->currentTimeText->setText(QString());
}

// Acts on what the radios show now. With neither checked, both branches are passed over, yet the
// valve indexes still return to 0 and the outputs are written. The speed index restarts only on a
// start; a stop leaves it as it was.
void MainWindow::onRotationChanged() {
  if (controls_->rotationGroup->radio(id::kRotatingStart)->isChecked()) {
    menu_->setChecked(id::kRotatingStart, true);
    menu_->setChecked(id::kRotatingStop, false);
    runState_ = kRotatingByHand;
    schedule_.speedIndex = 0;
  }
  if (controls_->rotationGroup->radio(id::kRotatingStop)->isChecked()) {
    menu_->setChecked(id::kRotatingStart, false);
    menu_->setChecked(id::kRotatingStop, true);
    cycleTimer_->stop();
    runState_ = kStopped;
    controls_->statusText->setText(QString());
    canvas_->eraseCursor();
  }
  schedule_.valve1Index = 0;
  schedule_.valve2Index = 0;
  applyOutputs();
}

void MainWindow::onCycleTick() {
  // The window's part of the tick: the time text when it changes, and the cursor.
  struct Display final : TickDisplay {
    explicit Display(MainWindow &w) : window(w) {}
    void show(const CycleTickStep &step) override {
      const std::string timeText = realToText(step.t, 2);
      // The label is set only when the two-decimal text differs, which spares repaints; the cursor
      // is moved at each call.
      if (timeText != window.lastTimeText_) {
        window.lastTimeText_ = timeText;
        window.controls_->currentTimeText->setText(QString::fromLatin1(timeText.c_str()));
      }
      window.canvas_->moveCursor(step.cursorX);
    }
    MainWindow &window;
  } display(*this);
  CycleRunner runner{env_.card,    env_.clock,    schedule_,
                     cycleStartTick_, controlLatch_, runState_,
                     records_.workingMethod, records_.liveSettings, chartRect_.left};
  runCycleTick(runner, &display);
  // Sent after the tick's work, so receivers see its results.
  emit cycleTicked();
}

void MainWindow::onDirectionChanged() {
  MethodRecord &method = records_.workingMethod;
  const Direction present = method.direction.get();
  // The old item is unchecked before the radios overwrite the direction, because the stored value
  // is the only record of which item that was.
  if (present == kLeft || present == kRight)
    menu_->setChecked(present, false);
  if (controls_->directionGroup->radio(id::kRightDirection)->isChecked())
    method.direction.set(kRight);
  if (controls_->directionGroup->radio(id::kLeftDirection)->isChecked())
    method.direction.set(kLeft);
  const Direction now = method.direction.get();
  if (now == kLeft || now == kRight)
    menu_->setChecked(now, true);
  applyOutputs();
}

// During a cycle the speed index is left alone and the present outputs are just written again.
void MainWindow::nextSpeed() {
  if (runState_ != kCycleRunning)
    advanceSpeedByHand(schedule_);
  applyOutputs();
}

// From a stop, the rotating radio is selected first, so the program counts as rotating by hand.
// The mode is switched to voltage only around the write, so that the 5 is taken as volts, and is
// then put back; neither the menu nor the method keeps a trace of it.
void MainWindow::fastRotation() {
  if (runState_ == kStopped)
    selectRadioOfPair(id::kRotatingStop, id::kRotatingStart);
  MethodRecord &method = records_.workingMethod;
  const OutputMode remembered = method.outputMode.get();
  method.outputMode.set(kModeVoltage);
  applyOutputs(kFastRotationVolts);
  method.outputMode.set(remembered);
}

// An id outside the rotation pair is taken to be a direction radio.
void MainWindow::setRadio(int radioId, bool checked) {
  RadioGroup *group = (radioId == id::kRotatingStart || radioId == id::kRotatingStop)
                          ? controls_->rotationGroup
                          : controls_->directionGroup;
  group->setRadioChecked(radioId, checked);
}

void MainWindow::selectRadioOfPair(int clearId, int checkId) {
  setRadio(clearId, false);
  setRadio(checkId, true);
}

} // namespace tavelor
