#pragma once
// One run-record line as the station window's table shows it: the time of day, the event and
// the fields that tell what happened, with the whole line kept for its tooltip.
#include <QString>

#include <string_view>

namespace tavelor {

struct EventRow {
  QString time;    // local time of day, "18:31:22"; empty without a readable stamp
  QString event;   // "valve"; the line itself when it is not an event
  QString details; // "valve 1, position 4, source cycle, late_ms 12"
  QString line;    // as recorded
};

EventRow eventRow(std::string_view line);

} // namespace tavelor
