#pragma once
// The window-free part of one cycle timer tick: the elapsed time, what is due, the cursor
// column and the restart decision.
#include <cstdint>

#include "cycle/schedule.h"

namespace tavelor {

inline constexpr unsigned kCycleTimerMs = 55;

// (now - start) modulo 2^32, read as signed 32-bit milliseconds, in minutes.
Real6 elapsedMinutes(std::uint32_t now, std::uint32_t cycleStartTick);

struct DueValves {
  bool valve1 = false;
  bool valve2 = false;
};

// Steps 2 to 4 of a tick: each index moves on by at most one entry whose time has come
// (entry <= t and entry > 0).  An index never goes past 21, the end of its list.
DueValves advanceDueEntries(Schedule &schedule, Real6 t);

// chartLeft + round(t * pixelsPerMinute), as a signed 16-bit column.
std::int16_t cursorColumn(std::int16_t chartLeft, Real6 t, Real6 pixelsPerMinute);

// t >= cycleMinutes
bool cycleEnded(Real6 t, const Schedule &schedule);
// The indexes back to 0 at a restart.
void resetRunIndexes(Schedule &schedule);

// Manual next speed while no cycle runs: one entry on, back to 0 at a 0 pumpTimes entry.
void advanceSpeedByHand(Schedule &schedule);

} // namespace tavelor
