#pragma once
// What a run record says in a few lines: runs, cycles, valve steps, speed changes, the
// lateness of the cycle's steps, the volume pumped and the events lost.
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavelor {

struct RecordSummary {
  // Events lost to a full or failing disk: the figures miss what they said.
  struct Gap {
    unsigned long long lost = 0;
    std::string after;  // the time of the last event before the gap; empty at the record's head
    long long line = 0; // the gap event's line
  };

  long long events = 0;
  long long runs = 0;
  unsigned long long cyclesCompleted = 0; // as the stop events count them
  long long valveSteps[2] = {0, 0};
  long long manualValveSteps[2] = {0, 0};
  long long speedChanges = 0;
  std::optional<double> latestLateMs; // of the newest event that has one
  std::optional<double> largestLateMs;
  double volumeMl = 0;         // the runs' volumes, as their stop events give them
  double handVolumeMl = 0;     // pumped outside the runs, as the events' hand_ml give it
  unsigned long long lost = 0; // events the gaps count (at most the largest count)
  std::vector<Gap> gaps;

  void take(const nlohmann::json &event, long long line);
  // The start times of the runs that no stop ends (the program was killed, or the record is cut).
  std::vector<std::string> runsWithoutStop() const;

private:
  std::string lastTime_;
  std::vector<std::string> unstopped_;
  std::optional<std::string> openRun_;
};

void printSummary(std::ostream &out, const RecordSummary &summary, long long refused);

} // namespace tavelor
