/*
 * Sorts a record's events into runs and reads single fields out of events. RecordRuns::take must
 * get the events in the record's order, and finish comes once after the last. open_ holds the run
 * being filled; start_, volts_ and positions_ carry what earlier events told, so that a new run
 * can copy it. closeRun moves the finished run to runs_.
 */
#include "record_runs.h"

namespace tavelor {
namespace {

using F = RecordField;

// The event must hold its kind as a string: the const lookup does not provide for a missing key,
// and get_ref throws on another type.
std::optional<EventKind> kindOf(const nlohmann::json &event) {
  return eventKindNamed(
      event[std::string(recordFieldName(F::kEvent))].get_ref<const std::string &>());
}

} // namespace

std::optional<double> numberField(const nlohmann::json &event, RecordField field) {
  const auto it = event.find(std::string(recordFieldName(field)));
  if (it == event.end() || !it->is_number())
    return std::nullopt;
  return it->get<double>();
}

std::string textField(const nlohmann::json &event, RecordField field) {
  const auto it = event.find(std::string(recordFieldName(field)));
  return it != event.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Valve 1 gives 0 and valve 2 gives 1; 3 or 1.5 gives nothing.
std::optional<int> valveIndexOf(const nlohmann::json &event) {
  const std::optional<double> valve = numberField(event, F::kValve);
  if (valve && (*valve == 1 || *valve == 2))
    return static_cast<int>(*valve) - 1;
  return std::nullopt;
}

void RecordRuns::take(const nlohmann::json &event, std::string_view line, long long number) {
  const std::optional<EventKind> kind = kindOf(event);
  RecordLine taken{event, std::string(line), number};
  // A new run or a new program ends a run that no stop ended, as the summary counts it.
  if (kind == EventKind::kRun || kind == EventKind::kStart)
    closeRun();
  if (kind == EventKind::kStart) {
    start_ = taken;
    positions_ = {};
  } else if (kind == EventKind::kRun) {
    open_.emplace();
    open_->number = static_cast<int>(runs_.size()) + 1;
    open_->start = start_;
    open_->run = taken;
    // Copied before the code below updates volts_ and positions_, so these are the values from
    // before the run event.
    open_->startVolts = volts_;
    open_->startPositions = positions_;
  } else if (open_) {
    // A stop with no run open is not kept.
    if (kind == EventKind::kStop)
      open_->stop = taken;
    else
      open_->events.push_back(taken);
  }
  // Here the run event has already opened its run and the stop has not yet closed it, so the
  // summary gets both.
  if (open_)
    open_->summary.take(event, number);

  if (kind == EventKind::kSpeed || kind == EventKind::kFast) {
    if (const std::optional<double> volts = numberField(event, F::kVolts))
      volts_ = *volts;
  } else if (const std::optional<int> valve = valveIndexOf(event)) {
    // A kPositionSet event is read from kNew, the others from kPosition.
    const F field = kind == EventKind::kPositionSet ? F::kNew : F::kPosition;
    if (const std::optional<double> position = numberField(event, field))
      positions_[static_cast<std::size_t>(*valve)] = static_cast<int>(*position);
  }
  if (kind == EventKind::kStop)
    closeRun();
}

std::vector<RecordedRun> RecordRuns::finish() {
  closeRun();
  return std::move(runs_);
}

void RecordRuns::closeRun() {
  if (open_)
    runs_.push_back(std::move(*open_));
  // Moving out of an optional leaves it engaged, so without the reset the next call would add an
  // emptied run.
  open_.reset();
}

} // namespace tavelor
