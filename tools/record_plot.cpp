/*
 * Draws runs as SVG, one picture of fixed size for each. PlotSeries supplies minutes and values,
 * RunDrawing turns them into pixels, and SvgWriter collects the elements. The time scale is fixed
 * in the constructor, because all panels place their points with the same x(). Elements drawn
 * later cover earlier ones, so the paper comes first, then the grid, then the panels with their
 * curves. For a standalone file the runs are stacked in groups under a single style.
 */
#include "record_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/run_names.h"
#include "plot_series.h"
#include "svg_writer.h"

namespace tavelor {
namespace {

constexpr double kLeft = 80;
constexpr double kRight = kPlotWidth - 80;
constexpr double kSpeedTop = 50;
constexpr double kSpeedBottom = 200;
constexpr double kLaneTop[2] = {235, 320};
constexpr double kLaneHeight = 55;
constexpr double kVolumeTop = 410;
constexpr double kVolumeBottom = 540;
constexpr double kLabelRoom = 16;      // pixels between two position labels
constexpr double kCycleLabelRoom = 56; // and between two cycles' labels

constexpr const char *kStyle =
    "text{font-family:sans-serif;font-size:11px;fill:#222}"
    ".title{font-size:14px;font-weight:bold}"
    ".frame{fill:none;stroke:#888}.grid{stroke:#ddd}"
    ".cycle-start{stroke:#b0b0ff;stroke-dasharray:4 3}"
    ".speed{fill:none;stroke:#c0392b;stroke-width:1.5}"
    ".valve-position{fill:none;stroke:#2c7a3f;stroke-width:1.5}"
    ".valve-step{stroke:#2c7a3f;stroke-width:1.5}.valve-step.manual{stroke:#d68910}"
    ".volume{fill:none;stroke:#1f5fa8;stroke-width:1.5}"
    ".note{fill:#666}.paper{fill:#fff}";

// A step of 1, 2 or 5 times a power of ten, giving about `count` steps up to `top`.
double niceStep(double top, int count) {
  // Put as a negation so that NaN ends here too, along with 0 and less; a run without flow or
  // length thus gets a step of 1.
  if (!(top > 0))
    return 1;
  // For top 37 and count 8 the raw step is 4.625 and the power 1, so the step is 5; for top 60 the
  // raw 7.5 is above 5 and gives 10.
  const double raw = top / count;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double m : {1.0, 2.0, 5.0})
    if (raw <= m * power)
      return m * power;
  return 10 * power;
}

// The top of an axis: the first step at or above `top`.
double niceTop(double top, double step) {
  // Top 37 with step 5 gives 40. The small term keeps a quotient a hair above a whole number from
  // adding a step, and the result is at least one step, so that nothing divided by it meets a
  // zero.
  return std::max(step, std::ceil(top / step - 1e-9) * step);
}

std::string tickText(double value, double step) {
  char text[32];
  // As many decimals as the step needs: 0 for 5, 1 for 0.5 and 2 for 0.02. The small term keeps
  // rounding in the logarithm from adding a digit at 0.1 or 0.001.
  const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

class RunDrawing {
public:
  RunDrawing(SvgWriter &svg, const RecordedRun &run)
      : svg_(svg), run_(run), series_(plotSeries(run)) {
    // series_ must be filled by now, as the scale comes from the run's length.
    xStep_ = niceStep(series_.minutes, 8);
    xTop_ = niceTop(series_.minutes, xStep_);
  }

  void draw() {
    // White under the drawing, also where a viewer's own background is dark.
    svg_.rect(0, 0, kPlotWidth, kPlotHeight, "paper");
    drawTitle();
    drawTimeAxis();
    drawSpeed();
    for (std::size_t v = 0; v < 2; ++v)
      drawValve(v);
    drawVolume();
  }

private:
  double x(double minute) const { return kLeft + minute / xTop_ * (kRight - kLeft); }

  void drawTitle() {
    std::string title = "Run " + std::to_string(run_.number);
    const std::string name = textField(run_.run.event, RecordField::kName);
    if (!name.empty())
      title += ": " + name;
    svg_.text(kLeft, 24, title, "title");
  }

  void drawTimeAxis() {
    // The margin lets the last tick be drawn although the repeated sums may end slightly above the
    // top; the other axes do the same.
    for (double m = 0; m <= xTop_ + 1e-9; m += xStep_) {
      svg_.line(x(m), kSpeedTop, x(m), kVolumeBottom, "grid");
      svg_.text(x(m), kVolumeBottom + 16, tickText(m, xStep_), "tick", "middle");
    }
    svg_.text((kLeft + kRight) / 2, kVolumeBottom + 36, "minutes since Run", "axis", "middle");
    // These lines cross all panels, and are drawn before them so that the curves lie on top.
    for (const double m : series_.cycleStarts)
      svg_.line(x(m), kSpeedTop, x(m), kVolumeBottom, "cycle-start");
  }

  // A panel's frame and its left axis from 0 to `top` in steps of `step`.
  void drawPanel(double top, double bottom, double valueTop, double step, const std::string &name) {
    svg_.rect(kLeft, top, kRight - kLeft, bottom - top, "frame");
    for (double v = 0; v <= valueTop + 1e-9; v += step)
      svg_.text(kLeft - 6, bottom - v / valueTop * (bottom - top) + 4, tickText(v, step), "tick",
                "end");
    svg_.verticalText(kLeft - 48, (top + bottom) / 2, name, "axis");
  }

  // A line that holds each value until the next.
  std::vector<std::pair<double, double>> steps(const PlotSeries::Points &points, double top,
                                               double bottom, double low, double high) const {
    std::vector<std::pair<double, double>> drawn;
    const auto y = [&](double value) {
      // Pixels count downward, so a larger value is taken off the bottom. With a single value, as
      // for a valve that stays where it is, the line runs through the middle instead of dividing
      // by zero.
      return bottom - (high > low ? (value - low) / (high - low) : 0.5) * (bottom - top);
    };
    for (std::size_t i = 0; i < points.size(); ++i) {
      // Each change gives two points, the old value held up to the new minute and then the jump.
      // Values 1 at minute 0 and 3 at minute 2, in a run of 5 minutes, are drawn through (0,1),
      // (2,1), (2,3) and (5,3).
      if (i)
        drawn.emplace_back(x(points[i].first), y(points[i - 1].second));
      drawn.emplace_back(x(points[i].first), y(points[i].second));
    }
    // The last value holds to the end of the run.
    if (!points.empty())
      drawn.emplace_back(x(series_.minutes), y(points.back().second));
    return drawn;
  }

  void drawSpeed() {
    double most = 0;
    for (const auto &[m, v] : series_.volts)
      most = std::max(most, v);
    const double step = niceStep(most, 5);
    const double top = niceTop(most, step);
    svg_.openGroup("speed-panel");
    drawPanel(kSpeedTop, kSpeedBottom, top, step, "speed [V]");
    if (series_.unitPerVolt > 0) {
      // The right axis covers the same height as the left but has round steps of its own: a top of
      // 2.5 V at 100 rpm per volt gives 250 rpm, in steps of 50.
      const double unitTop = top * series_.unitPerVolt;
      const double unitStep = niceStep(unitTop, 5);
      for (double u = 0; u <= unitTop + 1e-9; u += unitStep)
        svg_.text(kRight + 6, kSpeedBottom - u / unitTop * (kSpeedBottom - kSpeedTop) + 4,
                  tickText(u, unitStep), "tick");
      svg_.verticalText(kRight + 56, (kSpeedTop + kSpeedBottom) / 2, "speed [" + series_.unit + "]",
                        "axis");
    }
    // Starts far enough to the left for the first label to be drawn wherever it falls.
    double lastLabel = -kCycleLabelRoom;
    for (std::size_t i = 0; i < series_.cycleStarts.size(); ++i) {
      const double at = x(series_.cycleStarts[i]);
      // Only the label is left out, and lastLabel stays with the last one drawn: of starts at
      // pixels 100, 130 and 160, the first and the third are named.
      if (at - lastLabel < kCycleLabelRoom)
        continue;
      // The list begins with the second cycle, so index 0 is cycle 2.
      svg_.text(at + 3, kSpeedTop + 12, "cycle " + std::to_string(i + 2), "note");
      lastLabel = at;
    }
    svg_.polyline(steps(series_.volts, kSpeedTop, kSpeedBottom, 0, top), "speed");
    svg_.closeGroup();
  }

  void drawValve(std::size_t v) {
    const double top = kLaneTop[v];
    const double bottom = top + kLaneHeight;
    int low = 0, high = 0;
    for (const auto &[m, p] : series_.positions[v]) {
      // A low of 0 means that none is known yet; without this test the minimum would stay at 0.
      // Positions 3, 1 and 6 give low 1 and high 6.
      low = low ? std::min(low, static_cast<int>(p)) : static_cast<int>(p);
      high = std::max(high, static_cast<int>(p));
    }
    const std::string name = "valve " + std::to_string(v + 1);
    svg_.openGroup("valve valve-" + std::to_string(v + 1));
    svg_.rect(kLeft, top, kRight - kLeft, kLaneHeight, "frame");
    svg_.text(kLeft - 6, (top + bottom) / 2 + 4, name, "axis", "end");
    // A valve without a known position keeps its frame and name but gets no scale.
    if (high > 0) {
      svg_.text(kRight + 6, bottom - 6, std::to_string(low), "tick");
      svg_.text(kRight + 6, top + 22, std::to_string(high), "tick");
      svg_.text(kRight + 6, top - 4, "position", "note");
    }
    // The position line keeps clear of the marks along the lane's foot and the labels above.
    svg_.polyline(steps(series_.positions[v], top + 18, bottom - 14, low, high), "valve-position");
    double lastLabel = -kLabelRoom;
    for (const PlotSeries::ValveStep &step : series_.steps[v]) {
      const double at = x(step.minute);
      svg_.line(at, bottom, at, bottom - 10, step.byCycle ? "valve-step" : "valve-step manual");
      // The mark above is drawn for each step; its number is left out when the event gave no
      // position or the last label is too near.
      if (step.position > 0 && at - lastLabel >= kLabelRoom) {
        svg_.text(at, top + 12, std::to_string(step.position), "tick", "middle");
        lastLabel = at;
      }
    }
    svg_.closeGroup();
  }

  void drawVolume() {
    // While the output is not negative the volume cannot fall, so its last value is also its
    // largest.
    const double most = series_.volumeMl.empty() ? 0 : series_.volumeMl.back().second;
    const double step = niceStep(most, 4);
    const double top = niceTop(most, step);
    svg_.openGroup("volume-panel");
    drawPanel(kVolumeTop, kVolumeBottom, top, step, "volume [ml]");
    // The points are joined directly, not through steps(): between two changes the flow is
    // constant, so the volume grows along a straight line.
    std::vector<std::pair<double, double>> drawn;
    for (const auto &[m, ml] : series_.volumeMl)
      drawn.emplace_back(x(m), kVolumeBottom - ml / top * (kVolumeBottom - kVolumeTop));
    svg_.polyline(drawn, "volume");
    svg_.closeGroup();
  }

  // The writer and the run are only referred to and must outlive the drawing, which drawRun uses
  // up in a single statement.
  SvgWriter &svg_;
  const RecordedRun &run_;
  const PlotSeries series_;
  double xStep_ = 1;
  double xTop_ = 1;
};

void drawRun(SvgWriter &svg, const RecordedRun &run) { RunDrawing(svg, run).draw(); }

} // namespace

std::string runPlot(const RecordedRun &run) {
  SvgWriter svg(kPlotWidth, kPlotHeight, false);
  svg.style(kStyle);
  drawRun(svg, run);
  return svg.finish();
}

std::string standalonePlot(const std::vector<RecordedRun> &runs) {
  SvgWriter svg(kPlotWidth, kPlotHeight * static_cast<double>(runs.size()), true);
  svg.style(kStyle);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    // Each run draws in the same coordinates as a single plot; its group is given the offset, two
    // plot heights for the third run.
    svg.openGroup("run", kPlotHeight * static_cast<double>(i));
    drawRun(svg, runs[i]);
    svg.closeGroup();
  }
  return svg.finish();
}

} // namespace tavelor
