#pragma once
// What a run's plot shows, in minutes since Run: the pump's output in volts and in the method's
// unit, the valves' steps and expected positions, the cycles' starts and the volume pumped so
// far, taken from the run's events alone.
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "record_runs.h"

namespace tavelor {

struct PlotSeries {
  struct ValveStep {
    double minute = 0;
    int position = 0; // expected after the step; 0 when the event gives none
    bool byCycle = true;
  };
  using Points = std::vector<std::pair<double, double>>;

  double minutes = 0;     // the run's length, up to its stop or its last event
  Points volts;           // each a new output from its minute on, the first at 0
  std::string unit;       // of the method's speeds: "V", "rpm", "ml/min"
  double unitPerVolt = 0; // 0: no second axis
  std::array<std::vector<ValveStep>, 2> steps;
  std::array<Points, 2> positions; // each a new position from its minute on
  std::vector<double> cycleStarts; // the second cycle's start and on
  Points volumeMl;                 // the volume pumped since Run, at each change of flow
};

PlotSeries plotSeries(const RecordedRun &run);

} // namespace tavelor
