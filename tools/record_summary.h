#pragma once
// What a run record says in a few lines: runs, cycles, valve steps, speed changes, the
// lateness of the cycle's steps, the volume pumped and the events lost.
#include <cstdint>
#include <iosfwd>
#include <optional>

#include <nlohmann/json.hpp>

namespace tavelor {

struct RecordSummary {
  long long events = 0;
  long long runs = 0;
  long long cyclesCompleted = 0;  // restarts
  long long valveSteps[2] = {0, 0};
  long long manualValveSteps[2] = {0, 0};
  long long speedChanges = 0;
  std::optional<double> latestLateMs; // of the newest event that has one
  std::optional<double> largestLateMs;
  double volumeMl = 0;            // the runs' volumes, as their stop events give them
  double handVolumeMl = 0;        // pumped outside the runs, as the events' hand_ml give it
  long long lost = 0;             // events the gaps count

  void take(const nlohmann::json &event);
};

void printSummary(std::ostream &out, const RecordSummary &summary, long long refused);

} // namespace tavelor
