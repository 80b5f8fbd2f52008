#include "cycle/schedule.h"

#include "model/number_text.h"

namespace tavelor {

void deriveSchedule(Schedule &schedule, const MethodRecord &method, std::int16_t chartWidth) {
  const bool hasCycleText = !method.cycleText.view().empty();
  if (hasCycleText) {
    const Real6 minutes = textToReal(method.cycleText.view()).value;
    if (minutes > Real6())
      schedule.cycleMinutes = minutes;
  }
  // Also after a rejected length: the scale then comes out as before.  Without a text the
  // scale stays, except before any was set: then it goes with the initial length.
  if (hasCycleText || schedule.pixelsPerMinute.isZero())
    schedule.pixelsPerMinute = Real6::fromInt(chartWidth) / schedule.cycleMinutes;
  parseEventList(method.valve1Text.view(), true, schedule.valve1Times);
  parseEventList(method.valve2Text.view(), true, schedule.valve2Times);
  parseEventList(method.pumpText.view(), true, schedule.pumpTimes);
  parseEventList(method.speedText.view(), false, schedule.speeds);
  // Without pump times the first speed holds for the whole cycle.
  if (schedule.pumpTimes[0] == Real6())
    schedule.pumpTimes[0] = schedule.cycleMinutes;
}

} // namespace tavelor
