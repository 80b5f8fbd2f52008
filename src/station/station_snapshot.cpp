/*
 * Turns a snapshot's plain values into the window's texts and fills in the snapshot's record part.
 * stationText reads only the snapshot and the voltage conversion, while takeRecordInto asks the
 * record and the notices, so fresh texts need the snapshot filled first.
 */
#include "station/station_snapshot.h"

#include <cstdio>

#include "card/dac_volts.h"
#include "station/run_record.h"
#include "station/station_notices.h"

namespace tavelor {
namespace {

std::string fixed(double value, int decimals) {
  // snprintf cuts a text longer than 63 characters instead of writing past the buffer.
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string millilitres(double ml) { return fixed(ml, 3) + " ml"; }

} // namespace

StationText stationText(const StationSnapshot &s) {
  StationText text;
  text.runState = s.runState == kCycleRunning     ? "cycle running"
                  : s.runState == kRotatingByHand ? "rotating by hand"
                                                  : "stopped";
  text.elapsed = s.runState == kCycleRunning
                     ? fixed(s.elapsedMinutes, 2) + " min, cycle " + std::to_string(s.cycle)
                     : "-";
  text.speed = "index " + std::to_string(s.speedIndex) + ": " + std::to_string(s.dacCount) +
               " counts, " + fixed(dacVolts(s.dacCount), 3) + " V, " +
               (s.rotating ? "rotating" : "not rotating");
  for (std::size_t v = 0; v < s.valves.size(); ++v)
    text.position[v] =
        std::to_string(s.valves[v].position) + " of " + std::to_string(s.valves[v].positions);
  text.runVolume = millilitres(s.runVolumeMl);
  text.totalVolume = millilitres(s.totalVolumeMl);
  return text;
}

void takeRecordInto(StationSnapshot &snapshot, const RunRecord &record,
                    const StationNotices &notices) {
  snapshot.recordPath = record.path();
  // The snapshot must be kept between calls: its count is what tells whether new lines came.
  // recentEvents sets it along with the list, so an unchanged record costs no copy on the next
  // call.
  if (record.recentCount() != snapshot.eventsCount)
    snapshot.events = record.recentEvents(&snapshot.eventsCount);
  snapshot.notices = notices.lines();
}

} // namespace tavelor
