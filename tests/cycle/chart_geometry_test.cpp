/*
 * Checks the arithmetic that turns a cycle schedule into line segments on the screen. The screen
 * size gives the chart rectangle, the rectangle gives the fixed levels, and minutes and speeds are
 * mapped to columns and rows inside it. The later tests run plotSchedule, which puts these steps
 * together, and compare its whole list of lines, so the drawing order counts as well as the
 * positions. Expected values are plain pixels, nearly all for an 800 by 600 screen, where the
 * rectangle is 35, 320, 785, 540.
 */
#include "cycle/chart_geometry.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "model/number_text.h"

namespace tavelor {
namespace {

// Only the value is passed on, without any sign of a failed conversion, so give it texts that are
// numbers.
Real6 num(std::string_view text) { return textToReal(text).value; }

const ChartRect kRect800 = chartRectForScreen(800, 600);

DeviceSettings factors(const char *speed, const char *volume) {
  DeviceSettings d{};
  d.port.set(0x23A);
  d.speedFactor = num(speed);
  d.volumeFactor = num(volume);
  return d;
}
const DeviceSettings kUnitFactors = factors("1", "1");

TEST(ChartGeometry, RectangleFollowsTheScreen) {
  struct Case {
    int w, h;
    std::int16_t right, bottom;
  };
  for (const Case &c :
       {Case{640, 480, 625, 420}, Case{800, 600, 785, 540}, Case{1024, 768, 1009, 708}}) {
    const ChartRect r = chartRectForScreen(c.w, c.h);
    EXPECT_EQ(r.left, 35);
    EXPECT_EQ(r.top, 320);
    EXPECT_EQ(r.right, c.right);
    EXPECT_EQ(r.bottom, c.bottom);
  }
}

TEST(ChartGeometry, LevelsOnAn800By600Screen) {
  // The levels are shares of the height of 220: y1 lies one fifth down (320 + 44), y2 two fifths
  // (320 + 88), a mark is 15 % long and the band fills the lower half.
  const ChartLevels l = chartLevels(kRect800);
  EXPECT_EQ(l.height, 220);
  EXPECT_EQ(l.width, 750);
  EXPECT_EQ(l.y1, 364);
  EXPECT_EQ(l.y2, 408);
  EXPECT_EQ(l.markLength, 33);
  EXPECT_EQ(l.bandHeight, 110);
  EXPECT_EQ(l.bandTop, 430);
}

TEST(ChartGeometry, OddHeightRoundsTheBandUp) {
  // Half of 101 is 50.5, which rounds to a band of 51, and the top is then 101 - 51 = 50, so band
  // and top still add up to the height.
  const ChartLevels l = chartLevels(ChartRect{0, 0, 100, 101});
  EXPECT_EQ(l.bandHeight, 51);
  EXPECT_EQ(l.bandTop, 50);
  EXPECT_EQ(l.y1, 20);                                            // 20.2
  EXPECT_EQ(l.y2, 40);                                            // 40.4
  EXPECT_EQ(l.markLength, 15);                                    // 15.15
  EXPECT_EQ(chartLevels(ChartRect{0, 0, 100, 10}).markLength, 2); // 1.5 rounds up
}

TEST(ChartGeometry, TimeColumns) {
  const Real6 ten = Real6::fromInt(10);
  EXPECT_EQ(timeColumn(kRect800, num("2.5"), ten), 223); // 187.5 rounds up
  EXPECT_EQ(timeColumn(kRect800, Real6(), ten), 35);
  EXPECT_EQ(timeColumn(kRect800, ten, ten), 785);
  EXPECT_EQ(timeColumn(kRect800, num("3"), num("7")), 35 + 321); // 321.43
  // Far outside the 16-bit range the column is still a defined int, for the painter to clip.
  EXPECT_EQ(timeColumn(kRect800, num("1E30"), ten), std::numeric_limits<int>::max());
  // The offset stops at the smallest int before the left edge of 35 is added, while at the upper
  // end the sum itself has to stay at the largest int.
  EXPECT_EQ(timeColumn(kRect800, num("-1E30"), ten), 35 + std::numeric_limits<int>::min());
  EXPECT_EQ(timeColumn(kRect800, num("1000"), ten), 35 + 75000);
}

TEST(ChartGeometry, SpeedRows) {
  struct Case {
    const char *speed;
    OutputMode mode;
    DeviceSettings live;
    int expected;
  };
  // A speed divided by its mode's factor gives a level, and a level of 5 fills the band of 110
  // pixels above row 540. So 2.5 lies 55 pixels up, at 485, and 1.25 gives 27.5, rounded to 28
  // before it is subtracted, hence 512. Levels above 5 are held at the band's top, but negative
  // ones run on below the chart.
  const Case cases[] = {
      {"2.5", kModeVoltage, kUnitFactors, 485},
      {"5", kModeVoltage, kUnitFactors, 430},   // the band's top
      {"7.5", kModeVoltage, kUnitFactors, 430}, // raised to it
      {"1.25", kModeVoltage, kUnitFactors, 512},
      {"0", kModeVoltage, kUnitFactors, 540},
      {"-2.5", kModeVoltage, kUnitFactors, 595},
      {"50", kModePumpSpeed, factors("20", "1"), 485},
      {"12.5", kModeVolume, factors("1", "5"), 485},
      {"12.5", kModeVolume, factors("5", "1"), 430}, // the volume factor, not the speed one
      // An unusable mode or factor draws the level of 0.
      {"2.5", OutputMode{304}, kUnitFactors, 540},
      {"50", kModePumpSpeed, factors("0", "1"), 540},
      {"50", kModeVolume, factors("1", "-1"), 540},
      {"-1E30", kModeVoltage, kUnitFactors, std::numeric_limits<int>::max()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.speed) + " in mode " + std::to_string(c.mode));
    EXPECT_EQ(speedRow(kRect800, num(c.speed), c.mode, c.live), c.expected);
  }
}

Schedule scheduleOf(std::initializer_list<const char *> valve1,
                    std::initializer_list<const char *> valve2,
                    std::initializer_list<const char *> pump,
                    std::initializer_list<const char *> speeds) {
  Schedule s;
  s.cycleMinutes = Real6::fromInt(10);
  auto fill = [](EventList &list, std::initializer_list<const char *> texts) {
    // Texts fill the list from its first entry, and the plots expected below treat the entries
    // behind them as 0.
    std::size_t i = 0;
    for (const char *t : texts)
      list[i++] = num(t);
  };
  fill(s.valve1Times, valve1);
  fill(s.valve2Times, valve2);
  fill(s.pumpTimes, pump);
  fill(s.speeds, speeds);
  return s;
}

std::vector<ChartLine> linesOf(const ChartPlot &plot) { return {plot.begin(), plot.end()}; }

TEST(PlotSchedule, DrawsMarksAndStepsInOrderPerEntry) {
  // With a cycle of 10 minutes a minute is 75 pixels wide, so minute 3 is column 35 + 225 = 260.
  // Entries are taken by index: the marks of both valves, then the pump step, before the next
  // index begins. That is why valve 1 at minute 5 comes after the step to minute 3.
  const Schedule s = scheduleOf({"2.5", "5"}, {"1"}, {"3", "6"}, {"1", "2", "3"});
  const std::vector<ChartLine> expected = {
      {223, 364, 223, 331}, // valve 1 at 2.5
      {110, 408, 110, 375}, // valve 2 at 1
      {35, 518, 260, 518},  // speed 1 up to minute 3
      {260, 518, 260, 496}, // over to speed 2
      {410, 364, 410, 331}, // valve 1 at 5
      {260, 496, 485, 496}, // speed 2 up to minute 6
      {485, 496, 485, 540}, // down to the bottom: the third speed is not drawn
  };
  EXPECT_EQ(linesOf(plotSchedule(kRect800, s, kModeVoltage, kUnitFactors)), expected);
}

TEST(PlotSchedule, ZeroEntriesDrawNothing) {
  // The cycle length alone as pump time: one step across the chart, closed at its right edge.
  const Schedule s = scheduleOf({"0", "2"}, {}, {"10"}, {"2.5"});
  const std::vector<ChartLine> expected = {
      {35, 485, 785, 485},
      {785, 485, 785, 540},
      {185, 364, 185, 331}, // valve 1's second entry, behind a 0
  };
  EXPECT_EQ(linesOf(plotSchedule(kRect800, s, kModeVoltage, kUnitFactors)), expected);

  const Schedule empty = scheduleOf({}, {}, {}, {});
  EXPECT_EQ(plotSchedule(kRect800, empty, kModeVoltage, kUnitFactors).count, 0u);
}

TEST(PlotSchedule, TheLastDrawnStepClosesTowardsTheTwentyFirstSpeed) {
  Schedule s = scheduleOf({}, {}, {}, {});
  s.cycleMinutes = Real6::fromInt(30);
  for (std::size_t i = 0; i < kEventListSize; ++i) {
    s.valve1Times[i] = Real6::fromInt(static_cast<std::int32_t>(i) + 1);
    s.valve2Times[i] = s.valve1Times[i];
    s.pumpTimes[i] = s.valve1Times[i];
  }
  // The pump list has a time behind the twentieth entry too, so the last step drawn closes at this
  // speed and not at the bottom. Speed 5 is row 430, and minute 20 of 30 is column 35 + 500 = 535.
  s.speeds[20] = Real6::fromInt(5);
  const ChartPlot plot = plotSchedule(kRect800, s, kModeVoltage, kUnitFactors);
  ASSERT_EQ(plot.count, kMaxChartLines);
  EXPECT_EQ(plot.lines[kMaxChartLines - 1], (ChartLine{535, 540, 535, 430})); // x(20)
}

TEST(PlotSchedule, UnknownModeDrawsTheProfileOnTheBottomEdge) {
  const Schedule s = scheduleOf({}, {}, {"3", "6"}, {"1", "2"});
  for (const ChartLine &line : plotSchedule(kRect800, s, OutputMode{0}, kUnitFactors)) {
    EXPECT_EQ(line.y0, 540);
    EXPECT_EQ(line.y1, 540);
  }
}

} // namespace
} // namespace tavelor
