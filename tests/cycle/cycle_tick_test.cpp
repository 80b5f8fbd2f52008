/*
 * Checks what one timer tick works out for a running cycle: the minutes elapsed, the list entries
 * that have come due, the cursor's column and whether the cycle is over, plus the step to the next
 * speed by hand. The indexes live in the Schedule and carry over from call to call, so the order
 * of calls within a test matters. Time is passed in as a number, so no test waits for a clock.
 */
#include "cycle/cycle_tick.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/number_text.h"

namespace tavelor {
namespace {

Real6 num(std::string_view text) { return textToReal(text).value; }

TEST(ElapsedMinutes, CountsModulo32BitsAsSignedMilliseconds) {
  struct Case {
    std::uint32_t start, now;
    double expected;
  };
  // The difference is taken modulo 2^32 before it is read as signed: from 0xFFFFFFFF to 59999 is
  // 60000 ms, hence 1 minute and not a huge negative number.
  const Case cases[] = {
      {0, 0, 0},
      {1000, 61000, 1},
      {0xFFFF0000u, 0xFFFF0000u + 90000u, 1.5}, // the tick count wrapped meanwhile
      {0xFFFFFFFFu, 59999u, 1},
      {60000, 0, -1}, // a clock behind the start reads negative
  };
  for (const Case &c : cases)
    EXPECT_EQ(elapsedMinutes(c.now, c.start).toDouble(), c.expected) << c.start << " " << c.now;
  EXPECT_EQ(elapsedMinutes(3300, 0), num("0.055"));
  // 0x80000000 ms is the first difference that reads as negative, about -35791.39 minutes. The
  // quotient has no finite form, hence the tolerance.
  EXPECT_NEAR(elapsedMinutes(0x80000000u, 0).toDouble(), -2147483648.0 / 60000.0, 1e-7);
}

// Each list has one entry and zeros behind it, so an index of 1 already stands at the end. The
// pump time equals the cycle length, which puts the last speed step and the cycle's end on the
// same tick.
Schedule defaultSchedule() {
  Schedule s;
  s.cycleMinutes = Real6::fromInt(2);
  s.pixelsPerMinute = Real6::fromInt(375);
  s.valve1Times[0] = num("0.1");
  s.valve2Times[0] = num("0.1");
  s.pumpTimes[0] = Real6::fromInt(2);
  s.speeds[0] = num("1.5");
  return s;
}

TEST(AdvanceDueEntries, AnEntryIsDueWhenItsTimeHasCome) {
  Schedule s = defaultSchedule();
  DueValves due = advanceDueEntries(s, num("0.09"));
  EXPECT_FALSE(due.valve1 || due.valve2);
  due = advanceDueEntries(s, num("0.1")); // equal counts as due; both on one tick
  EXPECT_TRUE(due.valve1 && due.valve2);
  EXPECT_EQ(s.valve1Index, 1);
  due = advanceDueEntries(s, num("1.9"));
  EXPECT_FALSE(due.valve1 || due.valve2); // the next entry is 0: the list has ended
  EXPECT_EQ(s.speedIndex, 0);

  // The tick that ends the cycle first moves to the speed behind the last, which is 0.
  advanceDueEntries(s, Real6::fromInt(2));
  EXPECT_EQ(s.speedIndex, 1);
  EXPECT_TRUE(s.currentSpeed().isZero());
  EXPECT_TRUE(cycleEnded(Real6::fromInt(2), s));
  resetRunIndexes(s);
  EXPECT_EQ(s.speedIndex + s.valve1Index + s.valve2Index, 0);
  EXPECT_EQ(s.currentSpeed(), num("1.5"));
}

TEST(AdvanceDueEntries, AtMostOneEntryPerListAndTick) {
  Schedule s = defaultSchedule();
  s.valve1Times[1] = num("0.11");
  s.valve1Times[2] = num("0.12");
  // All three entries are overdue at 0.5, yet each call passes just one: a late tick spreads the
  // pulses over the following ticks instead of merging them.
  const Real6 t = num("0.5");
  for (int tick = 1; tick <= 3; ++tick) {
    EXPECT_TRUE(advanceDueEntries(s, t).valve1) << tick;
    EXPECT_EQ(s.valve1Index, tick);
  }
  EXPECT_FALSE(advanceDueEntries(s, t).valve1);
}

TEST(AdvanceDueEntries, ZeroOrNegativeEntriesAreNeverPassed) {
  Schedule s;
  // -1 is long past at minute 5 but still blocks its list, so the 1 behind it is never reached.
  s.valve1Times[0] = Real6::fromInt(-1);
  s.valve1Times[1] = Real6::fromInt(1);
  s.pumpTimes[0] = Real6::fromInt(-1);
  s.valve2Times[1] = Real6::fromInt(1); // behind a 0 first entry
  for (int tick = 0; tick < 5; ++tick) {
    const DueValves due = advanceDueEntries(s, Real6::fromInt(5));
    EXPECT_FALSE(due.valve1 || due.valve2);
  }
  EXPECT_EQ(s.speedIndex + s.valve1Index + s.valve2Index, 0);
}

TEST(AdvanceDueEntries, AFullListStopsItsIndexAtTheEnd) {
  Schedule s;
  for (std::size_t i = 0; i < kEventListSize; ++i) {
    s.pumpTimes[i] = Real6::fromInt(static_cast<std::int32_t>(i) + 1);
    s.valve1Times[i] = s.pumpTimes[i];
  }
  int steps = 0;
  // The bool adds 0 or 1. All 21 entries are due at once, so ticks 1 to 21 step and the last nine
  // find nothing.
  for (int tick = 0; tick < 30; ++tick)
    steps += advanceDueEntries(s, Real6::fromInt(100)).valve1;
  EXPECT_EQ(steps, 21);
  EXPECT_EQ(s.valve1Index, 21);
  EXPECT_EQ(s.speedIndex, 21);
  EXPECT_TRUE(s.currentSpeed().isZero());
}

TEST(CursorColumn, RoundsHalvesAwayFromZeroAndWrapsTo16Bits) {
  struct Case {
    const char *t, *pixelsPerMinute;
    std::int16_t expected;
  };
  // The column is 35 plus the rounded product: 2.5 * 75 = 187.5 becomes 188, giving 223. 40035
  // does not fit in 16 bits and wraps to -25501.
  const Case cases[] = {
      {"2.5", "75", 223}, // 187.5 rounds up
      {"0.5", "1", 36},
      {"-0.5", "1", 34},
      {"0", "375", 35},
      {"2", "375", 785},
      {"40000", "1", static_cast<std::int16_t>(40035 - 65536)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_EQ(cursorColumn(35, num(c.t), num(c.pixelsPerMinute)), c.expected);
  }
  // A product beyond the 32-bit range stays defined.
  EXPECT_EQ(cursorColumn(35, num("1E30"), num("1E5")),
            static_cast<std::int16_t>(std::int64_t{35} + 2147483647));
}

TEST(CycleEnded, AtOrAfterTheCycleLength) {
  const Schedule s = defaultSchedule();
  EXPECT_FALSE(cycleEnded(num("1.99999"), s));
  EXPECT_TRUE(cycleEnded(Real6::fromInt(2), s));
  EXPECT_TRUE(cycleEnded(Real6::fromInt(3), s));
}

TEST(AdvanceSpeedByHand, WrapsAtTheFirstZeroPumpTime) {
  struct Case {
    const char *name;
    std::vector<const char *> pumpTimes;
    std::vector<int> expectedIndexes;
  };
  const Case cases[] = {
      {"two times", {"0.5", "1"}, {1, 0, 1, 0}},
      {"only the cycle length", {"2"}, {0, 0}},
      {"negative entries do not end it", {"-2", "-1"}, {1, 0, 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Schedule s;
    // Entries behind the given ones stay 0 and mark the end. With 0.5 and 1, index 0 goes to 1,
    // then finds the 0 at entry 2 and returns to 0.
    for (std::size_t i = 0; i < c.pumpTimes.size(); ++i)
      s.pumpTimes[i] = num(c.pumpTimes[i]);
    for (int expected : c.expectedIndexes) {
      advanceSpeedByHand(s);
      EXPECT_EQ(s.speedIndex, expected);
    }
  }

  // All 21 entries in use: from entry 20 the index wraps instead of leaving the list.
  Schedule full;
  full.pumpTimes.fill(Real6::fromInt(1));
  full.speedIndex = 20;
  advanceSpeedByHand(full);
  EXPECT_EQ(full.speedIndex, 0);
}

} // namespace
} // namespace tavelor
