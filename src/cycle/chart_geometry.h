#pragma once
// Geometry of the time chart, computed without any window: baselines, band, columns of times
// and rows of speeds.
#include <array>
#include <cstddef>
#include <cstdint>

#include "cycle/schedule.h"
#include "model/records.h"

namespace tavelor {

struct ChartRect {
  std::int16_t left = 0;
  std::int16_t top = 0;
  std::int16_t right = 0;
  std::int16_t bottom = 0;
};

// chartRect from the primary screen's size: (35, 320)-(width - 15, height - 60).
ChartRect chartRectForScreen(int screenWidth, int screenHeight);

struct ChartLevels {
  int height;     // H
  int width;      // W
  int y1;         // valve 1 baseline
  int y2;         // valve 2 baseline
  int markLength; // T
  int bandHeight; // B
  int bandTop;    // P
};
ChartLevels chartLevels(const ChartRect &rect);

// x(t) = left + round(t / cycleMinutes * W).  Columns far outside the 16-bit range stay
// defined (limited to the int range); the painter clips them.
int timeColumn(const ChartRect &rect, Real6 t, Real6 cycleMinutes);

// bottom - round(B * s / D), raised to the band's top.  D is 5.0, or 5.0 times the mode's
// factor; an unknown mode or a factor not above 0 draws the level of 0 (the bottom).
int speedRow(const ChartRect &rect, Real6 speed, OutputMode mode, const DeviceSettings &live);

// One element of the drawing: a line from (x0, y0) to (x1, y1), end point excluded.
struct ChartLine {
  int x0, y0, x1, y1;
  friend bool operator==(const ChartLine &, const ChartLine &) = default;
};

// Entries 0 to 19 are drawn; each gives at most a valve 1 mark, a valve 2 mark and the two
// lines of one profile step.
inline constexpr std::size_t kChartSteps = 20;
inline constexpr std::size_t kMaxChartLines = 4 * kChartSteps;

// Valve marks and profile lines in drawing order (the blue, clipped part of the chart): for
// each entry i, the valve 1 mark, the valve 2 mark, the step's horizontal line, then its
// vertical line; an entry of 0 draws nothing.  Lines are not clipped.
struct ChartPlot {
  std::array<ChartLine, kMaxChartLines> lines{};
  std::size_t count = 0;

  const ChartLine *begin() const { return lines.data(); }
  const ChartLine *end() const { return lines.data() + count; }
};
ChartPlot plotSchedule(const ChartRect &rect, const Schedule &schedule, OutputMode mode,
                       const DeviceSettings &live);

} // namespace tavelor
