#pragma once
// The record's part of a running cycle: after each tick's card work, the speed change the tick
// wrote, a valve event for each valve it pulsed (moving its expected position on), and the
// restart when the cycle length was reached.
#include <cstdint>

#include "cycle/cycle_runner_step.h"
#include "cycle/run_record.h"
#include "cycle/valve_positions.h"

namespace tavelor {

// The run indexes a tick starts from.
struct RunIndexes {
  std::int16_t speed = 0;
  std::int16_t valve1 = 0;
  std::int16_t valve2 = 0;
};
RunIndexes runIndexesOf(const Schedule &schedule);

class CycleRecorder {
public:
  CycleRecorder(RunRecord &record, ValvePositions &valves) : record_(record), valves_(valves) {}

  // startCycle has written speeds entry 0: the first cycle begins.
  void startRun();
  // After runCycleTick: `before` are the indexes it started from, `schedule` is as it left
  // it, `mode` and `live` what its applyOutputs used.  Returns whether a valve moved (the
  // state file is then to be saved).
  bool afterTick(const RunIndexes &before, const Schedule &schedule, const CycleTickStep &step,
                 OutputMode mode, const DeviceSettings &live);

  // Restarts since startRun: the cycles completed.
  int cyclesCompleted() const { return cycle_ - 1; }

private:
  RunRecord &record_;
  ValvePositions &valves_;
  int cycle_ = 1;
  std::int16_t writtenSpeed_ = 0; // the speeds entry the card was last given by the cycle
};

} // namespace tavelor
