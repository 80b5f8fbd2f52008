#pragma once
// One run-record event as the station window's table shows it: the time of day, the event and
// the fields that tell what happened, with the whole line kept for its tooltip.
#include <QString>

#include "station/record_event.h"

namespace tavelor {

struct EventRow {
  QString time;    // local time of day, "18:31:22"
  QString event;   // "valve"
  QString details; // "valve 1, position 4, source cycle, late_ms 12"
  QString line;    // as recorded
};

EventRow eventRow(const RecordedEvent &event);

} // namespace tavelor
