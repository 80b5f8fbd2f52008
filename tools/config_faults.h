#pragma once
// What in a configuration file breaks the table's rules, one line per fault, and the slots
// the window would use for a file whatever its indexes say.
#include <string>
#include <vector>

#include "model/records.h"
#include "raw_config_file.h"

namespace tavelor {

// The indexes as loading for the window brings them into range: lastIndex at most 9,
// currentIndex at most lastIndex.
struct UsedIndexes {
  int lastIndex = 0;
  int currentIndex = 0;
};
UsedIndexes usedIndexes(const MethodTable &table);

// "method 2 (slot 0)": the number the Methods menu shows, and where it is stored.
std::string methodWhere(const MethodTable &table, int slot);

std::vector<std::string> imageFaults(const ConfigImage &image);
// The length first; a short file has nothing more that could be checked.
std::vector<std::string> fileFaults(const RawConfigFile &file);

} // namespace tavelor
