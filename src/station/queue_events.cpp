/*
 * Turns a QueueEventInfo into a record event, with the fields in a fixed order and those unset or
 * empty left out.
 */
#include "station/queue_events.h"

namespace tavelor {

RecordEvent queueEvent(const QueueEventInfo &info) {
  RecordEvent e(EventKind::kQueue);
  e.utf8(RecordField::kAction, queueActionName(info.action));
  if (info.index)
    e.integer(RecordField::kIndex, *info.index);
  // The name depends on the index, not on its own text: with an index it is written even when
  // empty.
  if (info.index)
    e.latin1(RecordField::kName, info.name);
  if (!info.startAt.empty())
    e.utf8(RecordField::kStartAt, info.startAt);
  if (info.lateMs)
    e.integer(RecordField::kLateMs, *info.lateMs);
  if (info.entries)
    e.integer(RecordField::kEntries, *info.entries);
  if (!info.reason.empty())
    e.utf8(RecordField::kReason, info.reason);
  if (!info.by.empty())
    e.utf8(RecordField::kBy, info.by);
  return e;
}

} // namespace tavelor
