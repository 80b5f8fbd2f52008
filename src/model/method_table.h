#pragma once
// Moves of the method table.  Slot s shows the visible number lastIndex - s in the menu.
#include <string>
#include <string_view>

#include "model/records.h"

namespace tavelor {

// The menu label of a slot: "&", its visible number, " - ", its name.
std::string methodLabel(const MethodTable &table, int slot);

// Selecting: workingMethod goes into the current slot, the slot becomes current, and the
// (new) current slot is loaded into workingMethod.
void selectMethodSlot(ControllerRecords &records, int slot);

// False when the table is full (ten methods).  Otherwise workingMethod goes into the current
// slot, every method moves one slot up, slot 0 takes workingMethod and the name, slot 0 becomes
// current and is loaded into workingMethod.
bool insertMethodSlot(ControllerRecords &records, std::string_view name);

// The typed visible number, by the integer text rules; false (nothing changed) when there is
// a single method, the text is no integer, or the number is outside 0..lastIndex.  Otherwise
// the slot is removed, the slots above move down, currentIndex is kept in range and the
// current slot is loaded into workingMethod (unstored edits are dropped).
bool deleteMethodByNumber(ControllerRecords &records, std::string_view typedNumber);

} // namespace tavelor
