#pragma once
// What the station window shows, as plain values: the controller fills one on the window's
// timer, so the window needs nothing else of it.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/ids.h"
#include "station/run_record.h"
#include "station/valve_positions.h"

namespace tavelor {

struct StationSnapshot {
  RunState runState = kStopped;
  std::string methodName;    // Latin-1, as stored
  double elapsedMinutes = 0; // of the running cycle; 0 when none runs
  int cycle = 0;             // the running cycle's number from 1; 0 when none runs
  int speedIndex = 0;
  std::uint16_t dacCount = 0;
  bool rotating = false;
  ValvePositions valves{};
  double runVolumeMl = 0;
  double totalVolumeMl = 0;
  std::string recordPath;               // empty: no record file
  std::vector<std::string> notices;     // failures of the record or the state file, oldest first
  std::vector<RecordedEventPtr> events; // the newest events, oldest first (RunRecord::recentEvents)
  std::uint64_t eventsCount = 0;        // lines ever put into `events` (RunRecord::recentCount)
  std::string queue;                    // the run queue's state (queueStateText); empty: none
  std::string alarms = "none";          // the active alarms, as StationAlarms::activeLine
};

} // namespace tavelor

namespace tavelor {

// The station window's read-outs.
struct StationText {
  std::string runState; // "cycle running", "rotating by hand", "stopped"
  std::string elapsed;  // "1.23 min, cycle 2"; "-" when no cycle runs
  std::string speed;    // "index 1: 1638 counts, 2.000 V, rotating" (the record's index)
  std::array<std::string, 2> position; // "3 of 10"
  std::string runVolume;               // "12.345 ml"
  std::string totalVolume;
};

StationText stationText(const StationSnapshot &snapshot);

class RunRecord;
class StationNotices;
// The record's part of a snapshot: its path, its newest lines (copied only when there are new
// ones) and the notices.
void takeRecordInto(StationSnapshot &snapshot, const RunRecord &record,
                    const StationNotices &notices);

} // namespace tavelor
