#include "model/records.h"

#include <type_traits>

namespace tavelor {

// The records are copied with memcpy into and out of the file image.
static_assert(std::is_trivially_copyable_v<ConfigImage>);
static_assert(std::is_trivially_copyable_v<ControllerRecords>);

void buildDefaults(ControllerRecords &records) {
  // Start from zeros so that the bytes after each text's zero, which the file stores as they
  // are, do not carry leftovers of an earlier method.
  MethodRecord &working = records.workingMethod;
  working = MethodRecord{};
  working.direction.set(kLeft);
  working.outputMode.set(kModeVoltage);

  working.cycleText.assign("2");
  working.valve1Text.assign("0.1");
  working.valve2Text.assign("0.1");
  working.pumpText.assign("");
  working.speedText.assign("1.5");
  working.description.assign("Standard");

  records.liveSettings.port.set(kDefaultPort);
  records.liveSettings.speedFactor = kReal6One;
  records.liveSettings.volumeFactor = kReal6One;

  MethodTable &table = records.image.table;
  for (MethodRecord &slot : table.methods)
    slot = working;

  for (MethodName &name : table.names)
    name.b.fill('\0');
  table.names[0].assign("Standard");

  table.lastIndex = 0;
  table.currentIndex = 0;

  records.image.settings = records.liveSettings;
}

} // namespace tavelor
