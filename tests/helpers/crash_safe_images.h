#pragma once
// The two sets of records that the crash-safe save test has saved over each other: the old
// one, in the file before the saver starts, and the new one, which differs in every part of
// the image.
#include "model/records.h"

namespace tavelor::testing {

inline ControllerRecords crashSafeRecords(bool newer) {
  ControllerRecords records{};
  buildDefaults(records);
  if (!newer)
    return records;
  MethodTable &table = records.image.table;
  for (int slot = 0; slot < kMethodSlots; ++slot) {
    table.methods[slot].cycleText.assign("7.5");
    table.methods[slot].description.assign("saved over and over");
    table.names[slot].assign("Newer");
  }
  table.lastIndex = 9;
  table.currentIndex = 3;
  records.workingMethod = table.methods[3];
  records.workingMethod.speedText.assign("4,3,2,1");
  records.liveSettings.port.set(0x2BA);
  records.liveSettings.volumeFactor = Real6::fromInt(3);
  return records;
}

} // namespace tavelor::testing
