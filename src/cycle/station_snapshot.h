#pragma once
// What the station window shows, as plain values: the controller fills one on the window's
// timer, so the window needs nothing else of it.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cycle/valve_positions.h"
#include "model/ids.h"

namespace tavelor {

struct StationSnapshot {
  RunState runState = kStopped;
  std::string methodName;       // Latin-1, as stored
  double elapsedMinutes = 0;    // of the running cycle; 0 when none runs
  int cycle = 0;                // the running cycle's number from 1; 0 when none runs
  int speedIndex = 0;
  std::uint16_t dacCount = 0;
  bool rotating = false;
  ValvePositions valves{};
  double runVolumeMl = 0;
  double totalVolumeMl = 0;
  std::string recordPath;       // empty: no record file
  std::vector<std::string> notices; // failures of the record or the state file, oldest first
  std::vector<std::string> events;  // the newest record lines, oldest first
  std::uint64_t eventsTaken = 0;    // changes whenever `events` does
};

} // namespace tavelor
