#pragma once
// A run's plot, drawn as SVG by the tool itself: the pump's speed in volts (left axis) and in
// the method's unit (right axis), each valve's steps (one mark each, the expected position
// after it written above where there is room) and positions, and the volume pumped since Run,
// over the minutes of the run, with the cycles' starts across them.
#include <string>
#include <vector>

#include "record_runs.h"

namespace tavelor {

inline constexpr double kPlotWidth = 960;
inline constexpr double kPlotHeight = 600;

// Inside a page: one <svg> element.
std::string runPlot(const RecordedRun &run);
// A document of its own, the runs one below the other.
std::string standalonePlot(const std::vector<RecordedRun> &runs);

} // namespace tavelor
