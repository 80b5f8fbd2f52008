#pragma once
// A configuration file with a method table of the test's choosing.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "model/config_file.h"
#include "model/records.h"

namespace tavelor::testing {

// The default method in one slot per name, slot 0 first, with slot `current` current.
inline ControllerRecords tableOf(std::initializer_list<const char *> names, std::uint8_t current) {
  ControllerRecords records{};
  buildDefaults(records);
  MethodTable &table = records.image.table;
  std::size_t slot = 0;
  for (const char *name : names) {
    table.methods[slot] = records.workingMethod;
    table.names[slot++].assign(name);
  }
  table.lastIndex = static_cast<std::uint8_t>(slot - 1);
  table.currentIndex = current;
  return records;
}

// Writes korvent.ini into `folder`, with the current slot as it stands in the table.
inline ConfigResult writeTable(const std::string &folder, ControllerRecords records) {
  records.workingMethod = records.image.table.methods[records.image.table.currentIndex];
  return saveConfig(folder, records);
}

} // namespace tavelor::testing
