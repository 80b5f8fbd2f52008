/*
 * Keeps the method table and the separate workingMethod in step while entries are chosen, inserted
 * and deleted. Edits live in workingMethod until it is stored into the current slot, and each
 * successful change ends by loading the current slot again. The code relies on lastIndex and
 * currentIndex being in range on entry.
 */
#include "model/method_table.h"

#include "model/number_text.h"

namespace tavelor {
namespace {

bool isMethodSlot(const MethodTable &table, int slot) {
  return slot >= 0 && slot <= table.lastIndex;
}

void loadCurrentSlot(ControllerRecords &records) {
  const MethodTable &table = records.image.table;
  records.workingMethod = table.methods[table.currentIndex];
}

void storeWorkingMethod(ControllerRecords &records) {
  MethodTable &table = records.image.table;
  table.methods[table.currentIndex] = records.workingMethod;
}

} // namespace

std::string methodLabel(const MethodTable &table, int slot) {
  if (!isMethodSlot(table, slot))
    return {};
  const std::size_t index = static_cast<std::size_t>(slot);
  std::string label = "&";
  // Numbers run against the slots: with lastIndex 3, slot 0 shows 3 and slot 3 shows 0.
  label += integerToText(table.lastIndex - slot);
  label += " - ";
  label += table.names[index].view();
  return label;
}

void selectMethodSlot(ControllerRecords &records, int slot) {
  // Only existing entries can be chosen; anything else would index past the methods.
  if (!isMethodSlot(records.image.table, slot))
    return;
  // Must come before currentIndex changes, or the edits would overwrite the newly chosen method.
  storeWorkingMethod(records);
  records.image.table.currentIndex = static_cast<std::uint8_t>(slot);
  loadCurrentSlot(records);
}

bool insertMethodSlot(ControllerRecords &records, std::string_view name) {
  MethodTable &table = records.image.table;
  if (table.lastIndex >= kMethodSlots - 1)
    return false;
  // Stored while currentIndex still names the old slot, so the edited method moves up with the
  // others.
  storeWorkingMethod(records);
  ++table.lastIndex;
  // Runs from the top down, so that each entry is copied before the one below it takes its place.
  for (std::size_t j = table.lastIndex; j >= 1; --j) {
    table.methods[j] = table.methods[j - 1];
    table.names[j] = table.names[j - 1];
  }
  table.methods[0] = records.workingMethod;
  table.names[0].assign(name);
  table.currentIndex = 0;
  loadCurrentSlot(records);
  return true;
}

bool deleteMethodByNumber(ControllerRecords &records, std::string_view typedNumber) {
  MethodTable &table = records.image.table;
  if (table.lastIndex == 0)
    return false;
  const IntegerConversion number = textToInteger(typedNumber);
  if (number.errorPos != 0 || number.value < 0 || number.value > table.lastIndex)
    return false;

  // The slot that shows the typed number; the methods above it move one slot down and the
  // old top slot keeps its bytes as a free slot.
  const std::size_t removed = static_cast<std::size_t>(table.lastIndex - number.value);
  // With lastIndex 3 and a typed 2, slot 1 is removed: slot 2 is copied into 1, then 3 into 2.
  for (std::size_t i = removed; i < table.lastIndex; ++i) {
    table.methods[i] = table.methods[i + 1];
    table.names[i] = table.names[i + 1];
  }
  --table.lastIndex;
  // True only when the old top slot was current, so one step down is enough.
  if (table.currentIndex > table.lastIndex)
    --table.currentIndex;
  loadCurrentSlot(records);
  return true;
}

} // namespace tavelor
