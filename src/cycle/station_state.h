#pragma once
// tavelor-state.json beside korvent.ini: what the program must remember between starts and
// the configuration file has no room for.
//   {"valves": [{"positions": 10, "position": 3}, {"positions": 10, "position": 10}],
//    "volume_ml": 12.5}
// Keys this program does not know are kept as they were and written back after its own.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cycle/valve_positions.h"
#include "model/config_file.h"

namespace tavelor {

inline constexpr const char *kStateFileName = "tavelor-state.json";

struct StationState {
  ValvePositions valves{};
  double volumeMl = 0; // in total, since the last reset
  std::vector<std::pair<std::string, std::string>> otherKeys; // key, its value as JSON
  friend bool operator==(const StationState &, const StationState &) = default;
};

std::string stateFilePath(const std::string &folder);

// The file's text for `state`, ending in a line feed.
std::string stationStateText(const StationState &state);
// Nothing when `text` is not a state: `why` then says what is wrong, in a few words.
std::optional<StationState> parseStationState(std::string_view text, std::string &why);

struct StateLoad {
  StationState state;  // the defaults unless the file was read
  std::string problem; // empty when the file was read or is missing; else one line
};

// A missing file gives the defaults silently; one that cannot be read or is damaged gives
// the defaults and the problem.
StateLoad loadStationState(const std::string &folder);

// Crash-safe, like the configuration file; error numbers as config_file.h has them.
ConfigResult saveStationState(const std::string &folder, const StationState &state,
                              const FileOps &ops = systemFileOps());

} // namespace tavelor
