#pragma once
// A run record taken apart into its runs, as the summary numbers them: each run from its run
// event up to the stop that ends it, with what the program's start told of the station and
// what the outputs and valves held as the run began.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/run_names.h"
#include "record_summary.h"

namespace tavelor {

struct RecordLine {
  nlohmann::json event;
  std::string line; // as it stands in the file
  long long number = 0;
};

struct RecordedRun {
  int number = 0;                  // 1-based, in the order of the record
  std::optional<RecordLine> start; // the start event of the program that ran it
  RecordLine run;                  // the run event: the method as it was at the start
  std::vector<RecordLine> events;  // between the run and its stop
  std::optional<RecordLine> stop;  // none: the program ended without one, or the record is cut
  double startVolts = 0;           // the pump's output when Run was given
  std::array<std::optional<int>, 2> startPositions; // the valves' expected positions then
  RecordSummary summary; // of the run's events alone, the run and the stop with them
};

class RecordRuns {
public:
  void take(const nlohmann::json &event, std::string_view line, long long number);
  // Every run, the last one also where the record ends before its stop.
  std::vector<RecordedRun> finish();

private:
  void closeRun();

  std::optional<RecordLine> start_;
  std::optional<RecordedRun> open_;
  double volts_ = 0;
  std::array<std::optional<int>, 2> positions_;
  std::vector<RecordedRun> runs_;
};

// The valve (0 or 1) an event names, if it names one of the two.
std::optional<int> valveIndexOf(const nlohmann::json &event);
// The event's field as a number, if it is one.
std::optional<double> numberField(const nlohmann::json &event, RecordField field);
// The event's field as text, empty if it holds none.
std::string textField(const nlohmann::json &event, RecordField field);

} // namespace tavelor
