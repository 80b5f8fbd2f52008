#include "cycle/cycle_recorder.h"

#include "cycle/record_events.h"

namespace tavelor {

RunIndexes runIndexesOf(const Schedule &schedule) {
  return RunIndexes{schedule.speedIndex, schedule.valve1Index, schedule.valve2Index};
}

void CycleRecorder::startRun() {
  cycle_ = 1;
  writtenSpeed_ = 0;
}

bool CycleRecorder::afterTick(const RunIndexes &before, const Schedule &schedule,
                              const CycleTickStep &step, OutputMode mode,
                              const DeviceSettings &live) {
  // A restart has put the indexes back to 0 already; the tick's own moves are found again
  // from where it started.
  Schedule moved = schedule;
  moved.speedIndex = before.speed;
  moved.valve1Index = before.valve1;
  moved.valve2Index = before.valve2;
  static_cast<void>(advanceDueEntries(moved, step.t));
  const double at = step.t.toDouble();

  if (moved.speedIndex != writtenSpeed_) {
    // Moved on at its pump time, or back to entry 0 with the new cycle (due at 0).
    const double due = moved.speedIndex > writtenSpeed_
                           ? entryAt(schedule.pumpTimes, moved.speedIndex - 1).toDouble()
                           : 0.0;
    writtenSpeed_ = moved.speedIndex;
    const Real6 value = entryAt(schedule.speeds, moved.speedIndex);
    record_.record(speedEvent(RecordSource::kCycle, moved.speedIndex, value.toDouble(), mode,
                              dacCount(value, mode, live), CycleTiming{due, at}));
  }
  const bool pulsed[2] = {step.due.valve1, step.due.valve2};
  const std::int16_t index[2] = {moved.valve1Index, moved.valve2Index};
  const EventList *times[2] = {&schedule.valve1Times, &schedule.valve2Times};
  for (int v = 0; v < 2; ++v) {
    if (!pulsed[v])
      continue;
    const int position = stepValve(valves_[v]);
    record_.record(valveEvent(v + 1, RecordSource::kCycle,
                              CycleTiming{entryAt(*times[v], index[v] - 1).toDouble(), at},
                              position));
  }
  if (step.restarted)
    record_.record(restartEvent(++cycle_));
  return pulsed[0] || pulsed[1];
}

} // namespace tavelor
