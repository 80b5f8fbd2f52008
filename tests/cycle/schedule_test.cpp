/*
 * Checks how deriveSchedule turns the texts of a method and the chart's width into the cycle
 * length, the cursor's scale and the event lists. The Schedule is updated in place, so what an
 * unusable or empty text leaves alone depends on earlier calls; several tests therefore derive
 * twice into the same one. The running indexes are not part of the derivation.
 */
#include "cycle/schedule.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/number_text.h"

namespace tavelor {
namespace {

// Divides into exact scales: 750 / 2 = 375, 750 / 4 = 187.5 and 750 / 2.5 = 300 pixels per minute.
constexpr std::int16_t kChartWidth = 750;

Real6 num(std::string_view text) { return textToReal(text).value; }

// The valve 1 times fall on purpose, so the filter leaves only the 3. The empty pump text lets the
// cycle length become the first pump time.
MethodRecord method(const char *cycle, const char *pump = "", const char *speed = "1.5") {
  MethodRecord m{};
  m.direction.set(kLeft);
  m.outputMode.set(kModeVoltage);
  m.cycleText.assign(cycle);
  m.valve1Text.assign("3,2,1");
  m.valve2Text.assign("0.1");
  m.pumpText.assign(pump);
  m.speedText.assign(speed);
  return m;
}

TEST(DeriveSchedule, RejectedCycleTextsKeepTheLengthAndRecomputeTheScale) {
  // A trailing blank is enough to reject "2 ", whereas a leading one is accepted.
  for (const char *text : {"0", "-2", "abc", "2 "}) {
    SCOPED_TRACE(text);
    Schedule s;
    deriveSchedule(s, method("4"), kChartWidth);
    // 1 is a marker that no cycle text here would produce: it turns into 187.5 if the scale is
    // worked out again and stays 1 if not.
    s.pixelsPerMinute = Real6::fromInt(1);
    deriveSchedule(s, method(text), kChartWidth);
    EXPECT_EQ(s.cycleMinutes, Real6::fromInt(4));
    EXPECT_EQ(s.pixelsPerMinute, num("187.5"));
  }
}

TEST(DeriveSchedule, EmptyCycleTextTouchesNeitherLengthNorScale) {
  Schedule s;
  deriveSchedule(s, method("4"), kChartWidth);
  s.pixelsPerMinute = Real6::fromInt(1);
  deriveSchedule(s, method(""), kChartWidth);
  EXPECT_EQ(s.cycleMinutes, Real6::fromInt(4));
  EXPECT_EQ(s.pixelsPerMinute, Real6::fromInt(1));
  EXPECT_EQ(s.pumpTimes[0], Real6::fromInt(4)); // the kept length still fills pumpTimes
}

TEST(DeriveSchedule, FirstPreparationWithAnUnusableLengthUsesTwoMinutes) {
  Schedule s;
  // There is no earlier length to keep, so the 2 minutes a new Schedule holds stay in force, and
  // 750 / 2 gives 375.
  deriveSchedule(s, method("abc"), kChartWidth);
  EXPECT_EQ(s.cycleMinutes, Real6::fromInt(2));
  EXPECT_EQ(s.pixelsPerMinute, Real6::fromInt(375));
  deriveSchedule(s, method(" 2.5"), kChartWidth); // a leading blank is skipped
  EXPECT_EQ(s.cycleMinutes, num("2.5"));
  EXPECT_EQ(s.pixelsPerMinute, Real6::fromInt(300));
}

// Empty, the text gives no length: the scale goes with the two minutes the schedule starts
// with, so that the cursor crosses the chart.
TEST(DeriveSchedule, FirstPreparationWithAnEmptyCycleTextScalesTheInitialTwoMinutes) {
  Schedule s;
  deriveSchedule(s, method(""), kChartWidth);
  EXPECT_EQ(s.cycleMinutes, Real6::fromInt(2));
  EXPECT_EQ(s.pixelsPerMinute, Real6::fromInt(375));
  EXPECT_EQ(s.pumpTimes[0], Real6::fromInt(2));
}

TEST(DeriveSchedule, PumpTimesStartWithTheCycleLengthWhenTheirFirstEntryIsZero) {
  struct Case {
    const char *pump;
    std::vector<double> expected;
  };
  const Case cases[] = {
      {"", {2}},
      {"0,1", {2, 1}}, // replaced after the filter, so the list need not rise
      {"-1", {-1}},
      {"0.5,1", {0.5, 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pump);
    Schedule s;
    deriveSchedule(s, method("2", c.pump), kChartWidth);
    // Goes over all 21 entries, so a stray value behind the expected ones fails too.
    for (std::size_t i = 0; i < kEventListSize; ++i)
      EXPECT_EQ(s.pumpTimes[i].toDouble(), i < c.expected.size() ? c.expected[i] : 0.0) << i;
  }
}

TEST(DeriveSchedule, FiltersTimesButNotSpeedsAndLeavesTheIndexes) {
  Schedule s;
  // Values other than 0, so that a reset during the derivation would be noticed.
  s.speedIndex = 3;
  s.valve1Index = 2;
  s.valve2Index = 1;
  deriveSchedule(s, method("2", "1,0.5", "3,2,1"), kChartWidth);
  EXPECT_EQ(s.valve1Times[0], Real6::fromInt(3));
  EXPECT_TRUE(s.valve1Times[1].isZero());
  EXPECT_EQ(s.valve2Times[0], num("0.1"));
  EXPECT_EQ(s.pumpTimes[0], Real6::fromInt(1));
  EXPECT_TRUE(s.pumpTimes[1].isZero());
  EXPECT_EQ(s.speeds[2], Real6::fromInt(1));
  EXPECT_EQ(s.speedIndex, 3);
  EXPECT_EQ(s.valve1Index, 2);
  EXPECT_EQ(s.valve2Index, 1);
  // The index now points behind the speeds: the speed in force reads 0.
  EXPECT_TRUE(s.currentSpeed().isZero());
}

} // namespace
} // namespace tavelor
