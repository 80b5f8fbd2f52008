/*
 * Checks a configuration against the table's rules and collects a line for each broken one instead
 * of stopping at the first. A raw file goes through fileFaults, which looks at the length, decodes
 * the bytes and hands the result to imageFaults. That one checks the indexes, then the slots in
 * use, then the two factors. The stored values are only read; where an index is out of range, the
 * clamped copy from usedIndexes decides which slots are visited.
 */
#include "config_faults.h"

#include "factor_text.h"
#include "method_fields.h"
#include "model/config_image_io.h"

namespace tavelor {
namespace {

constexpr int kTopSlot = kMethodSlots - 1;

void checkFactor(const char *name, Real6 factor, std::vector<std::string> &faults) {
  // The calibration dialog only ever stores a factor above 0; the output computation
  // divides by it.
  if (factor.isZero())
    faults.push_back(std::string(name) + " is zero; it must be above 0");
  else if (factor.isNegative())
    faults.push_back(std::string(name) + " is negative (" + exactFactorText(factor) +
                     "); it must be above 0");
}

// The slot indexes the arrays directly, so it must lie from 0 to kTopSlot; imageFaults gets its
// range from usedIndexes.
void checkMethod(const MethodTable &table, int slot, std::vector<std::string> &faults) {
  const auto index = static_cast<std::size_t>(slot);
  const MethodRecord &method = table.methods[index];
  const std::string where = methodWhere(table, slot) + ": ";

  const int direction = method.direction.get();
  if (direction != kLeft && direction != kRight)
    faults.push_back(where + "Direction is " + std::to_string(direction) +
                     "; it must be 206 (left) or 207 (right)");
  const int mode = method.outputMode.get();
  if (mode != kModeVoltage && mode != kModePumpSpeed && mode != kModeVolume)
    faults.push_back(where + "OutputMode is " + std::to_string(mode) +
                     "; it must be 301, 302 or 303");

  if (!isTerminated(table.names[index]))
    faults.push_back(where + "the name has no terminating zero within its " +
                     std::to_string(MethodName::kCapacity) + " bytes");
  for (const MethodTextField &field : kMethodTextFields)
    if (!isTerminated(method.*field.member))
      faults.push_back(where + field.key + " has no terminating zero within its " +
                       std::to_string(MethodText::kCapacity) + " bytes");
}

} // namespace

// lastIndex is clamped first because currentIndex is limited by the clamped value: 12 and 11
// become 9 and 9, while 3 and 7 become 3 and 3.
UsedIndexes usedIndexes(const MethodTable &table) {
  UsedIndexes used;
  used.lastIndex = table.lastIndex > kTopSlot ? kTopSlot : table.lastIndex;
  used.currentIndex = table.currentIndex > used.lastIndex ? used.lastIndex : table.currentIndex;
  return used;
}

// Method numbers run against the slots: with lastIndex 2, slot 2 is method 0 and slot 0 is method
// 2. A slot above lastIndex would give a negative number.
std::string methodWhere(const MethodTable &table, int slot) {
  return "method " + std::to_string(usedIndexes(table).lastIndex - slot) + " (slot " +
         std::to_string(slot) + ")";
}

std::vector<std::string> imageFaults(const ConfigImage &image) {
  std::vector<std::string> faults;
  const MethodTable &table = image.table;
  if (table.lastIndex > kTopSlot)
    faults.push_back("lastIndex is " + std::to_string(table.lastIndex) + "; it must be at most 9");
  // Compares with the stored lastIndex, not the clamped one, so 12 and 11 report only the first
  // fault.
  if (table.currentIndex > table.lastIndex)
    faults.push_back("currentIndex is " + std::to_string(table.currentIndex) +
                     "; it must be at most lastIndex (" + std::to_string(table.lastIndex) + ")");

  // Only the slots in use carry meaning; free slots may hold anything.
  const int last = usedIndexes(table).lastIndex;
  // Going down from the last used slot lists the faults in the order of the method numbers, from 0
  // up.
  for (int slot = last; slot >= 0; --slot)
    checkMethod(table, slot, faults);

  checkFactor("speedFactor", image.settings.speedFactor, faults);
  checkFactor("volumeFactor", image.settings.volumeFactor, faults);
  return faults;
}

std::vector<std::string> fileFaults(const RawConfigFile &file) {
  const std::string image = std::to_string(kConfigImageSize);
  if (!file.holdsImage())
    return {"the file holds " + std::to_string(file.size) + " bytes; a configuration file holds " +
            image};
  std::vector<std::string> faults;
  if (file.size > kConfigImageSize)
    faults.push_back("the file holds " + std::to_string(file.size) + " bytes; only the first " +
                     image + " are read");
  for (std::string &fault : imageFaults(imageFromBytes(file.bytes)))
    faults.push_back(std::move(fault));
  return faults;
}

} // namespace tavelor
