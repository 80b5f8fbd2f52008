#pragma once
// Geometry of the time chart, computed without any window: baselines, band, columns of times
// and rows of speeds.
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
  int height;      // H
  int width;       // W
  int y1;          // valve 1 baseline
  int y2;          // valve 2 baseline
  int markLength;  // T
  int bandHeight;  // B
  int bandTop;     // P
};
ChartLevels chartLevels(const ChartRect &rect);

// x(t) = left + round(t / cycleMinutes * W).
int timeColumn(const ChartRect &rect, Real6 t, Real6 cycleMinutes);

// bottom - round(B * s / D), raised to the band's top.  D is 5.0, or 5.0 times the mode's
// factor; an unknown mode or a factor not above 0 draws the level of 0 (the bottom).
int speedRow(const ChartRect &rect, Real6 speed, OutputMode mode, const DeviceSettings &live);

// One element of the drawing: a line from (x0, y0) to (x1, y1), end point excluded.
struct ChartLine {
  int x0, y0, x1, y1;
};

// Valve marks and profile lines in drawing order (the blue, clipped part of the chart).
struct ChartPlot {
  ChartLine lines[3 * 20 * 2];
  int count = 0;
};
ChartPlot plotSchedule(const ChartRect &rect, const Schedule &schedule, OutputMode mode,
                       const DeviceSettings &live);

} // namespace tavelor
