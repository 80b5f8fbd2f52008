#pragma once
// tavelor-state.json beside korvent.ini: what the program must remember between starts and
// the configuration file has no room for.
//   {"valves": [{"positions": 10, "position": 3}, {"positions": 10, "position": 10}],
//    "volume_ml": 12.5}
// Keys this program does not know are kept as they were, at every level, and written back
// after its own.  Each field is read on its own: a damaged one takes its default and leaves
// the others as the file has them.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/config_file.h"
#include "station/side_file.h"
#include "station/valve_positions.h"

namespace tavelor {

inline constexpr const char *kStateFileName = "tavelor-state.json";
// Where a damaged state file is kept before a save replaces it.
inline constexpr const char *kDamagedStateSuffix = kDamagedSuffix;

struct StationState {
  ValvePositions valves{};
  double volumeMl = 0; // in total, since the last reset
  OtherKeys otherKeys;
  std::array<OtherKeys, 2> valveOtherKeys; // inside each valve's object
  friend bool operator==(const StationState &, const StationState &) = default;
};

std::string stateFilePath(const std::string &folder);

// The file's text for `state`, ending in a line feed.
std::string stationStateText(const StationState &state);
// Nothing when `text` is not a JSON object.  Otherwise the state, with each field that is
// missing or wrong at its default and named in `why`, in a few words ("" when none is).
std::optional<StationState> parseStationState(std::string_view text, std::string &why);

using DamagedState = DamagedFile;

struct StateLoad {
  StationState state;  // the defaults where the file was not read
  std::string problem; // empty when the file was read whole or is missing; else one line
  std::optional<DamagedState> damaged; // the file could be read but not all of it was a state
};

// A missing file gives the defaults silently; one that cannot be read or is damaged gives
// what could be read, the defaults for the rest, and the problem.  Never blocks, and reads
// only a regular file.
StateLoad loadStationState(const std::string &folder);

// Keeps a damaged state file as tavelor-state.json.damaged, replacing an older one there.
ConfigResult keepDamagedState(const std::string &folder, const DamagedState &damaged,
                              const FileOps &ops = systemFileOps());

// Removes what killed saves left beside the state file ("tavelor-state.json.XXXXXX", and
// "tavelor-state.json.damaged.XXXXXX" of the damaged file's copy).
void removeLeftoverStateFiles(const std::string &folder);

// Crash-safe, like the configuration file; error numbers as config_file.h has them.
ConfigResult saveStationState(const std::string &folder, const StationState &state,
                              const FileOps &ops = systemFileOps());

} // namespace tavelor
