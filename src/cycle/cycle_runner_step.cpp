#include "cycle/cycle_runner_step.h"

namespace tavelor {

CycleTickStep runCycleTick(CycleRunner &runner, TickDisplay *display) {
  Schedule &schedule = runner.schedule;
  CycleTickStep step;
  step.t = elapsedMinutes(runner.clock.now(), runner.cycleStartTick);
  step.due = advanceDueEntries(schedule, step.t);
  // Every tick writes the outputs and pulses, so the pulse lasts as long on every tick.
  applyMethodOutputs(runner.card, runner.controlLatch, runner.runState, runner.method,
                     schedule.currentSpeed(), runner.live);
  pulseValves(runner.card, runner.controlLatch, step.due.valve1, step.due.valve2);
  step.cursorX = cursorColumn(runner.chartLeft, step.t, schedule.pixelsPerMinute);
  if (display)
    display->show(step);
  if (cycleEnded(step.t, schedule)) {
    // Read again: the restart counts from the end of this tick's work.
    runner.cycleStartTick = runner.clock.now();
    resetRunIndexes(schedule);
    step.restarted = true;
  }
  return step;
}

} // namespace tavelor
