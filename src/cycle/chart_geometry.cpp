/*
 * Computes where the chart's baselines, valve marks and speed profile lie, in screen coordinates
 * whose rows grow downward. `chartLevels` derives the fixed rows from the rectangle, `timeColumn`
 * and `speedRow` map a time and a speed to a position, and `plotSchedule` combines them into an
 * ordered list of lines. Proportions are worked out in Real6 and rounded to whole pixels at the
 * end. Nothing is drawn or stored here.
 */
#include "cycle/chart_geometry.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "model/number_text.h"

namespace tavelor {

namespace {

// The fractions of the chart height, as the nearest Real6 values.
const Real6 kValve1Fraction = Real6::fromBytes({0x7E, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}); // 0.2
const Real6 kValve2Fraction = Real6::fromBytes({0x7F, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}); // 0.4
const Real6 kMarkFraction = Real6::fromBytes({0x7E, 0x9A, 0x99, 0x99, 0x99, 0x19});   // 0.15
const Real6 kBandFraction = Real6::fromBytes({0x80, 0x00, 0x00, 0x00, 0x00, 0x00});   // 0.5
const Real6 kFullScaleVolts = Real6::fromInt(5);

int roundedPart(int height, Real6 fraction) { return roundReal(Real6::fromInt(height) * fraction); }

// Limits instead of wrapping, so a column far off the right stays far right and does not reappear
// at the left.
int toInt(std::int64_t v) {
  return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

// The speed that fills the band: 5 V, or 5 V times the mode's factor.
std::optional<Real6> bandFullScale(OutputMode mode, const DeviceSettings &live) {
  if (mode == kModeVoltage)
    return kFullScaleVolts;
  if (mode != kModePumpSpeed && mode != kModeVolume)
    return std::nullopt;
  const Real6 factor = mode == kModePumpSpeed ? live.speedFactor : live.volumeFactor;
  // The result becomes a divisor in `speedRow`, so a factor of 0 or below yields no scale at all.
  if (!(factor > Real6()))
    return std::nullopt;
  return kFullScaleVolts * factor;
}

} // namespace

// A screen of 1920 by 1080 gives (35, 320)-(1905, 1020).
ChartRect chartRectForScreen(int screenWidth, int screenHeight) {
  ChartRect r;
  r.left = 35;
  r.top = 320;
  r.right = static_cast<std::int16_t>(screenWidth - 15);
  r.bottom = static_cast<std::int16_t>(screenHeight - 60);
  return r;
}

// For top 320 and bottom 1020 the height is 700: the baselines lie at 460 and 600, marks are 105
// long, and the band is 350 high with its top at 670.
ChartLevels chartLevels(const ChartRect &rect) {
  ChartLevels l{};
  l.height = rect.bottom - rect.top;
  l.width = rect.right - rect.left;
  l.y1 = rect.top + roundedPart(l.height, kValve1Fraction);
  l.y2 = rect.top + roundedPart(l.height, kValve2Fraction);
  l.markLength = roundedPart(l.height, kMarkFraction);
  l.bandHeight = roundedPart(l.height, kBandFraction);
  l.bandTop = rect.bottom - l.bandHeight;
  return l;
}

int timeColumn(const ChartRect &rect, Real6 t, Real6 cycleMinutes) {
  const int width = rect.right - rect.left;
  const Real6 offset = t / cycleMinutes * Real6::fromInt(width);
  // The sum is formed in 64 bits and limited afterwards, so it cannot overflow. With left 35 and
  // width 1870, time 5 of a 10 minute cycle falls on column 970. `cycleMinutes` is the divisor and
  // must not be 0.
  return toInt(std::int64_t{rect.left} + roundReal(offset));
}

int speedRow(const ChartRect &rect, Real6 speed, OutputMode mode, const DeviceSettings &live) {
  const ChartLevels l = chartLevels(rect);
  Real6 height; // an unknown mode or a factor not above 0 draws the level of 0
  if (const std::optional<Real6> fullScale = bandFullScale(mode, live))
    height = Real6::fromInt(l.bandHeight) * speed / *fullScale;
  const int row = toInt(std::int64_t{rect.bottom} - roundReal(height));
  // Smaller rows are higher up, so the maximum stops a line at the band's top. With bottom 1020,
  // band height 350 and voltage mode, 2.5 V gives row 845; 10 V would give 320 and is held at 670.
  return std::max(row, l.bandTop);
}

ChartPlot plotSchedule(const ChartRect &rect, const Schedule &schedule, OutputMode mode,
                       const DeviceSettings &live) {
  const ChartLevels l = chartLevels(rect);
  const Real6 zero;
  ChartPlot plot;
  auto add = [&plot](int x0, int y0, int x1, int y1) {
    plot.lines[plot.count++] = ChartLine{x0, y0, x1, y1};
  };
  auto column = [&](Real6 t) { return timeColumn(rect, t, schedule.cycleMinutes); };

  // An entry adds at most four lines, which is what keeps `add` within the array. The last pass
  // also looks at entry `i + 1`, so the schedule's pump times and speeds must reach one entry
  // beyond `kChartSteps`.
  for (std::size_t i = 0; i < kChartSteps; ++i) {
    if (!(schedule.valve1Times[i] == zero)) {
      const int x = column(schedule.valve1Times[i]);
      add(x, l.y1, x, l.y1 - l.markLength);
    }
    if (!(schedule.valve2Times[i] == zero)) {
      const int x = column(schedule.valve2Times[i]);
      add(x, l.y2, x, l.y2 - l.markLength);
    }
    // A pump time of 0 skips only the profile step; the valve marks of the same entry are already
    // added, and later entries are still visited.
    if (schedule.pumpTimes[i] == zero)
      continue;
    const int y = speedRow(rect, schedule.speeds[i], mode, live);
    // A step begins where the previous pump time ended, the first one at the chart's left edge.
    const int x0 = i == 0 ? rect.left : column(schedule.pumpTimes[i - 1]);
    const int x1 = column(schedule.pumpTimes[i]);
    add(x0, y, x1, y);
    // The step closes towards the next speed, or down to the bottom after the last time.
    const int yNext = schedule.pumpTimes[i + 1] == zero
                          ? std::max<int>(rect.bottom, l.bandTop)
                          : speedRow(rect, schedule.speeds[i + 1], mode, live);
    add(x1, y, x1, yNext);
  }
  return plot;
}

} // namespace tavelor
