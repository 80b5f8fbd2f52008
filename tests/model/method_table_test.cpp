/*
 * Plays sequences of menu moves (select, insert, delete) on a small table of methods and compares
 * the outcome with a written-out expectation. The starting table has one edit in the working
 * method that is not stored yet; the moves of a case run in order on the same records, and then
 * labels, stored descriptions, current index and working method are checked. Lists are written top
 * down as on screen, so a label's number is lastIndex minus the slot. Separate tests cover the
 * bytes left in a freed slot and the limits of a label.
 */
#include "model/method_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tavelor {
namespace {

using Names = std::vector<std::string>;

// A table whose methods are listed as the menu shows them, top down, so the first name is
// slot lastIndex.  Each method's description is its name; the working method is the current
// slot with an edit not yet stored ("B*" for B).
ControllerRecords tableOf(const Names &topDown, int currentSlot) {
  ControllerRecords records;
  buildDefaults(records);
  MethodTable &table = records.image.table;
  // The list must not be empty: with no names, size() - 1 would end up as 255 in this byte.
  table.lastIndex = static_cast<std::uint8_t>(topDown.size() - 1);
  for (std::size_t i = 0; i < topDown.size(); ++i) {
    const std::size_t slot = topDown.size() - 1 - i;
    table.names[slot].assign(topDown[i]);
    table.methods[slot].description.assign(topDown[i]);
  }
  table.currentIndex = static_cast<std::uint8_t>(currentSlot);
  // The copy has to come after the methods are filled in and before the "*" is added. The stored
  // entry then lacks the edit, and a test can tell whether a move stored it.
  records.workingMethod = table.methods[table.currentIndex];
  // Turns the slot back into a list position: slot 0 of A, B, C is position 2, so the working
  // method becomes "C*".
  records.workingMethod.description.assign(topDown[topDown.size() - 1 - currentSlot] + "*");
  return records;
}

Names labelsTopDown(const MethodTable &table) {
  Names labels;
  // The counter is a signed int so that it can go below slot 0 and end the loop.
  for (int slot = table.lastIndex; slot >= 0; --slot)
    labels.push_back(methodLabel(table, slot));
  return labels;
}

// Reads the stored methods, not the working one, so an edit shows up here only once a move has
// stored it.
Names descriptionsTopDown(const MethodTable &table) {
  Names descriptions;
  for (int slot = table.lastIndex; slot >= 0; --slot)
    descriptions.push_back(table.methods[static_cast<std::size_t>(slot)].description.str());
  return descriptions;
}

struct Move {
  enum Kind { kSelect, kInsert, kDelete } kind;
  // Counts from the bottom, unlike a typed number: with A, B, C in the table, slot 2 is A, which
  // has label 0.
  int slot = 0;     // kSelect
  std::string text; // the typed name or number
  // What the insert or delete must return. A select has no result to compare, so it has to leave
  // this true.
  bool accepted = true;
};

struct Case {
  const char *name;
  Names start;
  int startSlot;
  std::vector<Move> moves;
  Names labels;       // top down
  Names descriptions; // the stored methods, top down
  int currentIndex;
  std::string working; // description of workingMethod
};

// Nine names put M0 in slot 8, and one more insert then fills the table to its ten methods.
Names someMethods(int count) {
  Names names;
  for (int i = 0; i < count; ++i)
    names.push_back("M" + std::to_string(i));
  return names;
}

// Trace of the second case: the insert moves A, B, C up to slots 3, 2, 1, puts D in slot 0 and
// makes it current. Selecting slot 2 makes B current. Number 3 is slot 3 - 3 = 0, so D goes, the
// others move down by one, and index 2 now holds A.
const Case kCases[] = {
    {"insert while B is current: D is B as on screen, B keeps its edits",
     {"A", "B", "C"},
     1,
     {{Move::kInsert, 0, "D"}},
     {"&0 - A", "&1 - B", "&2 - C", "&3 - D"},
     {"A", "B*", "C", "B*"},
     0,
     "B*"},
    {"select B, delete 3: the current index stays and now names A, as stored",
     {"A", "B", "C"},
     1,
     {{Move::kInsert, 0, "D"}, {Move::kSelect, 2, ""}, {Move::kDelete, 0, "3"}},
     {"&0 - A", "&1 - B", "&2 - C"},
     {"A", "B*", "C"},
     2,
     "A"},
    {"delete 0 while the top method is current: the next one down is current",
     {"A", "B", "C"},
     2,
     {{Move::kDelete, 0, "0"}},
     {"&0 - B", "&1 - C"},
     {"B", "C"},
     1,
     "B"},
    {"deleting the current method makes the one above it current; edits are lost",
     {"A", "B", "C"},
     1,
     {{Move::kDelete, 0, " 1"}},
     {"&0 - A", "&1 - C"},
     {"A", "C"},
     1,
     "A"},
    {"deleting below the current method keeps the current method",
     {"A", "B", "C"},
     2,
     {{Move::kDelete, 0, "$2"}},
     {"&0 - A", "&1 - B"},
     {"A", "B"},
     1,
     "A"},
    {"numbers that are no integer or out of range change nothing",
     {"A", "B", "C"},
     1,
     {{Move::kDelete, 0, "1 ", false},
      {Move::kDelete, 0, "3", false},
      {Move::kDelete, 0, "-1", false},
      {Move::kDelete, 0, "", false},
      {Move::kDelete, 0, "1.0", false},
      {Move::kDelete, 0, "x", false}},
     {"&0 - A", "&1 - B", "&2 - C"},
     {"A", "B", "C"},
     1,
     "B*"},
    {"a single method is never deleted",
     {"Standard"},
     0,
     {{Move::kDelete, 0, "0", false}},
     {"&0 - Standard"},
     {"Standard"},
     0,
     "Standard*"},
    {"selecting the current method stores its edits and loads them back",
     {"A", "B", "C"},
     1,
     {{Move::kSelect, 1, ""}},
     {"&0 - A", "&1 - B", "&2 - C"},
     {"A", "B*", "C"},
     1,
     "B*"},
    {"selecting another method keeps the edits with the one that was current",
     {"A", "B", "C"},
     1,
     {{Move::kSelect, 0, ""}},
     {"&0 - A", "&1 - B", "&2 - C"},
     {"A", "B*", "C"},
     0,
     "C"},
    {"the tenth method may have an empty name; an eleventh is refused",
     someMethods(9),
     8,
     {{Move::kInsert, 0, ""}, {Move::kInsert, 0, "K", false}},
     {"&0 - M0", "&1 - M1", "&2 - M2", "&3 - M3", "&4 - M4", "&5 - M5", "&6 - M6", "&7 - M7",
      "&8 - M8", "&9 - "},
     {"M0*", "M1", "M2", "M3", "M4", "M5", "M6", "M7", "M8", "M0*"},
     0,
     "M0*"},
};

TEST(MethodTable, MovesOfTheTable) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    ControllerRecords records = tableOf(c.start, c.startSlot);
    for (const Move &move : c.moves) {
      bool accepted = true;
      switch (move.kind) {
      case Move::kSelect:
        selectMethodSlot(records, move.slot);
        break;
      case Move::kInsert:
        accepted = insertMethodSlot(records, move.text);
        break;
      case Move::kDelete:
        accepted = deleteMethodByNumber(records, move.text);
        break;
      }
      // A mismatch here does not stop the case; the later moves and the final state are still
      // checked.
      EXPECT_EQ(accepted, move.accepted) << "\"" << move.text << "\"";
    }
    const MethodTable &table = records.image.table;
    EXPECT_EQ(labelsTopDown(table), c.labels);
    EXPECT_EQ(descriptionsTopDown(table), c.descriptions);
    EXPECT_EQ(table.currentIndex, c.currentIndex);
    EXPECT_EQ(records.workingMethod.description.view(), c.working);
  }
}

TEST(MethodTable, DeletedTopSlotKeepsItsBytesAsAFreeSlot) {
  ControllerRecords records = tableOf({"A", "B", "C"}, 0);
  // Number 1 is slot 1, so B goes and A moves from slot 2 to slot 1. This is an ASSERT because a
  // refused delete would also leave A in slot 2, and the checks below would pass for the wrong
  // reason.
  ASSERT_TRUE(deleteMethodByNumber(records, "1"));
  EXPECT_EQ(records.image.table.methods[2].description.view(), "A");
  EXPECT_EQ(records.image.table.names[2].view(), "A");
}

TEST(MethodLabel, DefaultsAndLongestNames) {
  ControllerRecords records;
  buildDefaults(records);
  EXPECT_EQ(methodLabel(records.image.table, 0), "&0 - Standard");

  MethodTable &table = records.image.table;
  // With lastIndex 9, slot 0 gets the number 9 - 0 = 9. The prefix of 5 characters and a name of
  // 20 make 25.
  table.lastIndex = 9;
  table.names[0].assign("12345678901234567890");
  EXPECT_EQ(methodLabel(table, 0), "&9 - 12345678901234567890");
  // A name without its zero, from a damaged file, still gives a 25-character label.
  std::memset(table.names[1].b.data(), 'z', table.names[1].b.size());
  EXPECT_EQ(methodLabel(table, 1), "&8 - " + std::string(20, 'z'));
  EXPECT_EQ(methodLabel(table, 10), "");
}

} // namespace
} // namespace tavelor
