/*
 * Converts the station state to JSON text and back, and loads and saves it as a file in a given
 * folder. Loading reads the file up to a size limit, then parses and checks it; a state is handed
 * out only when every check has passed, otherwise the defaults stay along with a one-line problem.
 * Keys other than the two known ones travel through otherKeys as ready JSON text, so a load
 * followed by a save keeps them.
 */
#include "cycle/station_state.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "cycle/record_json.h"
#include "model/atomic_file.h"

namespace tavelor {
namespace {

// A state is a few hundred bytes; anything far beyond is no state of ours.
constexpr std::size_t kMaxStateBytes = 1 << 20;

// Accepts whole numbers only, with the position inside the valve's own count: 3 of 10 passes,
// while 11 of 10, 0 of 10 and 10.0 are refused.
std::optional<ValvePosition> parseValve(const nlohmann::json &valve) {
  if (!valve.is_object())
    return std::nullopt;
  const auto positions = valve.find("positions");
  const auto position = valve.find("position");
  if (positions == valve.end() || position == valve.end() ||
      !positions->is_number_integer() || !position->is_number_integer())
    return std::nullopt;
  const long long n = positions->get<long long>(), p = position->get<long long>();
  if (n < kMinValvePositions || n > kMaxValvePositions || p < 1 || p > n)
    return std::nullopt;
  return ValvePosition{static_cast<int>(n), static_cast<int>(p)};
}

} // namespace

std::string stateFilePath(const std::string &folder) {
  // The root folder is emptied first, so that "/" does not give a path starting with two slashes.
  return (folder == "/" ? std::string() : folder) + "/" + kStateFileName;
}

std::string stationStateText(const StationState &state) {
  std::string text = "{\"valves\": [";
  for (std::size_t v = 0; v < state.valves.size(); ++v) {
    if (v > 0)
      text += ", ";
    text += "{\"positions\": " + std::to_string(state.valves[v].positions) +
            ", \"position\": " + std::to_string(state.valves[v].position) + "}";
  }
  text += "], \"volume_ml\": ";
  appendJsonFixed(text, state.volumeMl, 6);
  for (const auto &[key, value] : state.otherKeys) {
    text += ", ";
    appendJsonUtf8(text, key);
    // The value goes in unescaped because it must already be valid JSON, as dump() makes it in
    // parseStationState(); only the key is plain text.
    text += ": " + value;
  }
  text += "}\n";
  return text;
}

std::optional<StationState> parseStationState(std::string_view text, std::string &why) {
  // With exceptions turned off, bad input comes back as a discarded value, which has to be tested
  // before any other use.
  const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded()) {
    why = "not JSON";
    return std::nullopt;
  }
  if (!json.is_object()) {
    why = "not a JSON object";
    return std::nullopt;
  }
  StationState state;
  const auto valves = json.find("valves");
  if (valves == json.end() || !valves->is_array() || valves->size() != state.valves.size()) {
    why = "\"valves\" is not a list of two valves";
    return std::nullopt;
  }
  for (std::size_t v = 0; v < state.valves.size(); ++v) {
    const std::optional<ValvePosition> valve = parseValve((*valves)[v]);
    if (!valve) {
      why = "valve " + std::to_string(v + 1) + " has no positions 1 to 99 and position within them";
      return std::nullopt;
    }
    state.valves[v] = *valve;
  }
  const auto volume = json.find("volume_ml");
  if (volume == json.end() || !volume->is_number() || !std::isfinite(volume->get<double>()) ||
      volume->get<double>() < 0) {
    why = "\"volume_ml\" is not a volume";
    return std::nullopt;
  }
  state.volumeMl = volume->get<double>();
  for (const auto &[key, value] : json.items()) {
    if (key != "valves" && key != "volume_ml")
      state.otherKeys.emplace_back(key, value.dump());
  }
  return state;
}

StateLoad loadStationState(const std::string &folder) {
  StateLoad load;
  const std::string path = stateFilePath(folder);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT)
      load.problem = path + ": " + std::strerror(errno) + "; the defaults are used";
    return load;
  }
  std::string text;
  char chunk[4096];
  int readError = 0;
  for (;;) {
    // A read interrupted by a signal is repeated; 0 means the end of the file.
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      readError = errno;
    if (n <= 0)
      break;
    text.append(chunk, static_cast<std::size_t>(n));
    // Checked after each chunk, so an endless or huge file costs at most 1048576 + 4096 bytes of
    // text before the loop stops.
    if (text.size() > kMaxStateBytes)
      break;
  }
  ::close(fd);
  if (readError != 0) {
    load.problem = path + ": " + std::strerror(readError) + "; the defaults are used";
    return load;
  }
  // This reason stands when the text is too large to be parsed at all; parseStationState()
  // replaces it with its own when it refuses the text.
  std::string why = "larger than any state";
  std::optional<StationState> state;
  if (text.size() <= kMaxStateBytes)
    state = parseStationState(text, why);
  if (!state) {
    load.problem = path + ": damaged (" + why + "); the defaults are used";
    return load;
  }
  load.state = std::move(*state);
  return load;
}

ConfigResult saveStationState(const std::string &folder, const StationState &state,
                              const FileOps &ops) {
  const std::string text = stationStateText(state);
  // The bytes are passed as a view into text, which therefore has to live until the write returns.
  return writeFileAtomically(stateFilePath(folder),
                             {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()},
                             ops);
}

} // namespace tavelor
