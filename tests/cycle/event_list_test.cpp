/*
 * Checks how comma-separated text becomes a fixed list of 21 numbers. Blanks are dropped, each
 * token is converted, and one that is not a number counts as 0; on request, entries that do not
 * rise above the one before are then removed and the rest move up. Unused places are 0, so the
 * helpers compare lists without their trailing zeros.
 */
#include "cycle/event_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/number_text.h"

namespace tavelor {
namespace {

Real6 num(std::string_view text) { return textToReal(text).value; }

// The list as the numbers in front of its trailing zeros; any later non-zero shows up too.
std::vector<double> used(const EventList &list) {
  // Counting back from the end keeps an inner 0, as in 1,0,2. A list holding only zeros comes out
  // empty, just like the list of an empty text.
  std::size_t n = kEventListSize;
  while (n > 0 && list[n - 1].isZero())
    --n;
  std::vector<double> out;
  for (std::size_t i = 0; i < n; ++i)
    out.push_back(list[i].toDouble());
  return out;
}

// Goes through the same conversion as the parser, so that 0.1 carries the same rounding on both
// sides of an exact comparison.
std::vector<double> numbers(std::initializer_list<const char *> texts) {
  std::vector<double> out;
  for (const char *t : texts)
    out.push_back(num(t).toDouble());
  return out;
}

// The extra token comes right after 5: 1 to 20 with "5" inserted gives 21 tokens, two of them 5.
std::string countingList(int from, int to, const char *insertAfter5 = nullptr) {
  std::string s;
  for (int i = from; i <= to; ++i) {
    s += (s.empty() ? "" : ",") + std::to_string(i);
    if (i == 5 && insertAfter5)
      s += std::string(",") + insertAfter5;
  }
  return s;
}

struct ParseCase {
  const char *text;
  bool increasingOnly;
  std::vector<double> expected;
};

TEST(ParseEventList, SplitsConvertsAndFilters) {
  const ParseCase cases[] = {
      {"", false, {}},
      {"    ", true, {}},
      {",,,", false, {}},
      {"0.1, 0.5 ,1", true, numbers({"0.1", "0.5", "1"})},
      {"1 0", false, {10}},
      {"1,5", false, {1, 5}},
      {"1,2,", false, {1, 2}},
      {"1,,2", false, {1, 0, 2}},
      {"1,abc,2", false, {1, 0, 2}},
      {"\t1,2", false, {0, 2}}, // only the blank is removed
      {"1,,2", true, {1, 2}},
      {"1,abc,2", true, {1, 2}},
      {"3,2,1", false, {3, 2, 1}},
      {"3,2,1", true, {3}},
      {"1,1.0,2", true, {1, 2}},
      {"2,-1,3", true, {2, 3}},
      {"0,1,2", true, {0, 1, 2}},
      {"-2,-1,5", true, {-2, -1, 5}},
      {"1,0,3", true, {1, 3}},
      {"1,0,0,3", true, {1, 0, 3}}, // the second 0 stops the removal
      {"5,1,2,3,9", true, {5, 9}},
  };
  for (const ParseCase &c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.increasingOnly ? " (filter)" : ""));
    EventList list;
    // A leftover 7 behind the parsed numbers would show up in used() and fail the comparison.
    list.fill(Real6::fromInt(7)); // every entry is overwritten
    parseEventList(c.text, c.increasingOnly, list);
    EXPECT_EQ(used(list), c.expected);
  }
}

TEST(ParseEventList, CutsTokensToTwentyCharacters) {
  EventList list;
  // Both tokens are 21 characters long, one more than is kept.
  parseEventList("0.1234567890123456789,12345678901234567890x", false, list);
  EXPECT_EQ(list[0], num("0.123456789012345678"));
  // Only the cut makes the second token a number.
  EXPECT_EQ(list[1], num("12345678901234567890"));
  EXPECT_FALSE(list[1].isZero());
}

TEST(ParseEventList, TextEndsAtItsFirstZeroByte) {
  EventList list;
  // The length is given because a view made from the bare literal would itself stop at the zero
  // byte and never hand it to the parser.
  parseEventList(std::string_view("1,2\0,3", 6), false, list);
  EXPECT_EQ(used(list), (std::vector<double>{1, 2}));
}

TEST(ParseEventList, FullListsKeepTwentyOneEntries) {
  EventList list;
  std::vector<double> oneTo21;
  for (int i = 1; i <= 21; ++i)
    oneTo21.push_back(i);

  parseEventList(countingList(1, 25), false, list); // tokens past the 21st are dropped
  EXPECT_EQ(used(list), oneTo21);
  parseEventList(countingList(1, 25), true, list);
  EXPECT_EQ(used(list), oneTo21);

  // 21 tokens with one removal: entry 20 is left at 0.
  parseEventList(countingList(1, 20, "5"), true, list);
  // The second 5 has used up one of the 21 places, so 20 numbers remain.
  EXPECT_EQ(used(list), std::vector<double>(oneTo21.begin(), oneTo21.end() - 1));

  // A 100-character text of commas: 101 empty tokens.
  parseEventList(std::string(100, ','), false, list);
  EXPECT_TRUE(used(list).empty());
}

TEST(EntryAt, ReadsZeroOutsideTheList) {
  EventList list;
  // With 3 everywhere, a 0 can only come from the range check.
  list.fill(Real6::fromInt(3));
  EXPECT_EQ(entryAt(list, 0), Real6::fromInt(3));
  EXPECT_EQ(entryAt(list, 20), Real6::fromInt(3));
  EXPECT_TRUE(entryAt(list, 21).isZero());
  EXPECT_TRUE(entryAt(list, -1).isZero());
}

} // namespace
} // namespace tavelor
