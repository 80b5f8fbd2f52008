#include "cycle/cycle_tick.h"

#include "model/number_text.h"

namespace tavelor {

namespace {

constexpr std::int32_t kMillisecondsPerMinute = 60000;

// Moves `index` on by one when its entry's time has come; an entry of 0 or below ends the
// list, and so does the place behind entry 20.
bool advanceIfDue(const EventList &list, std::int16_t &index, Real6 t) {
  const Real6 entry = entryAt(list, index);
  if (entry <= t && entry > Real6()) {
    ++index;
    return true;
  }
  return false;
}

} // namespace

Real6 elapsedMinutes(std::uint32_t now, std::uint32_t cycleStartTick) {
  // The difference modulo 2^32 read as signed: a tick count that wrapped still counts on.
  const auto ms = static_cast<std::int32_t>(now - cycleStartTick);
  return Real6::fromInt(ms) / Real6::fromInt(kMillisecondsPerMinute);
}

DueValves advanceDueEntries(Schedule &schedule, Real6 t) {
  advanceIfDue(schedule.pumpTimes, schedule.speedIndex, t);
  DueValves due;
  due.valve1 = advanceIfDue(schedule.valve1Times, schedule.valve1Index, t);
  due.valve2 = advanceIfDue(schedule.valve2Times, schedule.valve2Index, t);
  return due;
}

std::int16_t cursorColumn(std::int16_t chartLeft, Real6 t, Real6 pixelsPerMinute) {
  const std::int64_t x = std::int64_t{chartLeft} + roundReal(t * pixelsPerMinute);
  return static_cast<std::int16_t>(x); // the column is a 16-bit value, wrapping
}

bool cycleEnded(Real6 t, const Schedule &schedule) { return t >= schedule.cycleMinutes; }

void resetRunIndexes(Schedule &schedule) {
  schedule.speedIndex = 0;
  schedule.valve1Index = 0;
  schedule.valve2Index = 0;
}

void advanceSpeedByHand(Schedule &schedule) {
  ++schedule.speedIndex;
  if (entryAt(schedule.pumpTimes, schedule.speedIndex) == Real6())
    schedule.speedIndex = 0;
}

} // namespace tavelor
