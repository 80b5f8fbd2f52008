/*
 * Turns a run's events into the curves of its plot in one pass in file order. The pass carries the
 * output held, the flow per volt, the volume so far and the minute of the last change. Volume is
 * added up before an event changes the output or the calibration, so each stretch counts at the
 * rate that held during it. A last stretch then runs to the end of the run.
 */
#include "plot_series.h"

#include <algorithm>

#include "model/run_names.h"
#include "station/record_events.h"

namespace tavelor {
namespace {

using F = RecordField;

// The method's unit and how many of it make a volt, by the run's output mode.
void takeUnit(PlotSeries &series, const nlohmann::json &run) {
  const std::optional<OutputMode> mode = outputModeNamed(textField(run, F::kMode));
  // A missing, zero or negative factor becomes 0, which leaves the plot without a second axis.
  const auto factor = [&](F field) {
    const double f = numberField(run, field).value_or(0);
    return f > 0 ? f : 0;
  };
  if (mode == kModeVoltage) {
    series.unit = "V";
    series.unitPerVolt = 1;
  } else if (mode == kModePumpSpeed) {
    series.unit = "rpm";
    series.unitPerVolt = factor(F::kSpeedFactor);
  } else if (mode == kModeVolume) {
    series.unit = "ml/min";
    series.unitPerVolt = factor(F::kVolumeFactor);
  }
}

} // namespace

PlotSeries plotSeries(const RecordedRun &run) {
  PlotSeries series;
  takeUnit(series, run.run.event);
  const double runMs = numberField(run.run.event, F::kMs).value_or(0);
  const auto minuteOf = [&](const nlohmann::json &event) {
    // An event without its time, or stamped before Run, falls on minute 0; one 90000 ms after Run
    // falls on 1.5.
    return std::max(0.0, (numberField(event, F::kMs).value_or(runMs) - runMs) / 60000.0);
  };

  double volts = run.startVolts;
  double mlPerMinutePerVolt =
      std::max(0.0, numberField(run.run.event, F::kVolumeFactor).value_or(0));
  double ml = 0;
  double lastMinute = 0;
  series.volts.emplace_back(0, volts);
  series.volumeMl.emplace_back(0, 0);
  // Up to `minute` the pump ran at the output held since the last change.
  const auto pumpUntil = [&](double minute) {
    // 2 V at 3 ml/min per volt for 1.5 minutes add 9 ml.
    ml += volts * mlPerMinutePerVolt * (minute - lastMinute);
    lastMinute = minute;
    series.volumeMl.emplace_back(minute, ml);
  };
  for (std::size_t v = 0; v < 2; ++v)
    if (run.startPositions[v])
      series.positions[v].emplace_back(0, *run.startPositions[v]);

  for (const RecordLine &line : run.events) {
    const nlohmann::json &event = line.event;
    const std::optional<EventKind> kind = eventKindNamed(textField(event, F::kEvent));
    // An event stamped before the last change of flow is moved up to it, so that no stretch has a
    // negative length and takes volume away.
    const double minute = std::max(minuteOf(event), lastMinute);
    if (kind == EventKind::kSpeed || kind == EventKind::kFast) {
      pumpUntil(minute);
      // An event that gives no output keeps the one held.
      volts = numberField(event, F::kVolts).value_or(volts);
      series.volts.emplace_back(minute, volts);
    } else if (kind == EventKind::kCalibration) {
      pumpUntil(minute);
      mlPerMinutePerVolt = std::max(0.0, numberField(event, F::kVolumeFactor).value_or(0));
    } else if (kind == EventKind::kRestart) {
      series.cycleStarts.push_back(minute);
    }
    const std::optional<int> valve = valveIndexOf(event);
    if (!valve)
      continue;
    const auto v = static_cast<std::size_t>(*valve);
    // An event that sets the position holds it under another key than the rest.
    const F positionField = kind == EventKind::kPositionSet ? F::kNew : F::kPosition;
    const std::optional<double> position = numberField(event, positionField);
    if (kind == EventKind::kValve)
      series.steps[v].push_back({minute, static_cast<int>(position.value_or(0)),
                                 textField(event, F::kSource) == sourceName(RecordSource::kCycle)});
    if (position && (kind == EventKind::kValve || kind == EventKind::kPositionSet ||
                     kind == EventKind::kPositions))
      series.positions[v].emplace_back(minute, *position);
  }
  // The stop ends the run; without one the last event does, and a run with no events ends at its
  // own start, with length 0.
  const nlohmann::json &last = run.stop             ? run.stop->event
                               : run.events.empty() ? run.run.event
                                                    : run.events.back().event;
  series.minutes = std::max(minuteOf(last), lastMinute);
  pumpUntil(series.minutes);
  return series;
}

} // namespace tavelor
