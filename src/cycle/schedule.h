#pragma once
// The numeric form of the working method: cycle length, chart scale and the four event lists,
// with the run indexes of the cycle runner.
#include <cstdint>

#include "cycle/event_list.h"
#include "model/records.h"

namespace tavelor {

// Until a method gives a usable cycle length the schedule uses the default method's 2 minutes,
// so the first preparation never divides by zero.
inline const Real6 kInitialCycleMinutes = Real6::fromBytes({0x82, 0, 0, 0, 0, 0});

struct Schedule {
  Real6 pixelsPerMinute;
  Real6 cycleMinutes = kInitialCycleMinutes;
  EventList valve1Times{};
  EventList valve2Times{};
  EventList pumpTimes{};
  EventList speeds{};
  std::int16_t speedIndex = 0;
  std::int16_t valve1Index = 0;
  std::int16_t valve2Index = 0;

  Real6 currentSpeed() const { return entryAt(speeds, speedIndex); }
};

// Steps 1 to 6 of the preparation: cycle length and scale from cycleText (kept when the text
// is empty, invalid or not above 0; an empty text at the first preparation still sets the scale
// of the initial length), the four lists, and pumpTimes[0] := cycleMinutes when it
// is 0.  The run indexes are not touched.  `chartWidth` is chartRect right - left.
void deriveSchedule(Schedule &schedule, const MethodRecord &method, std::int16_t chartWidth);

} // namespace tavelor
