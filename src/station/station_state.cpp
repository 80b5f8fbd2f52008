/*
 * Writes the station's state as JSON and reads it back field by field. Loading hands the file's
 * text to parseStationState, which gives each bad field its default and collects the reasons in
 * one string; saving builds the text with stationStateText first. Both paths carry unknown keys
 * along in the state, so a state that is loaded, changed and saved keeps them. The file work
 * itself is left to the kept-file functions.
 */
#include "station/station_state.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "model/atomic_file.h"
#include "station/kept_file.h"
#include "station/record_json.h"

namespace tavelor {
namespace {

// A state is a few hundred bytes; anything far beyond is no state of ours.
constexpr std::size_t kMaxStateBytes = 1 << 20;

std::optional<ValvePosition> parseValve(const nlohmann::json &valve) {
  const auto positions = valve.find("positions");
  const auto position = valve.find("position");
  // Only JSON integers pass: 3.0 and "3" are both refused.
  if (positions == valve.end() || position == valve.end() || !positions->is_number_integer() ||
      !position->is_number_integer())
    return std::nullopt;
  // Checked as long long before narrowing to int; otherwise 4294967299 could turn into 3 and pass.
  // The count is tested first, since it is the upper limit for the position.
  const long long n = positions->get<long long>(), p = position->get<long long>();
  if (n < kMinValvePositions || n > kMaxValvePositions || p < 1 || p > n)
    return std::nullopt;
  return ValvePosition{static_cast<int>(n), static_cast<int>(p)};
}

void addWhy(std::string &why, const std::string &what) {
  if (!why.empty())
    why += "; ";
  why += what;
}

} // namespace

std::string stateFilePath(const std::string &folder) {
  return keptFilePath(folder, kStateFileName);
}

std::string stationStateText(const StationState &state) {
  std::string text = "{\"valves\": [";
  for (std::size_t v = 0; v < state.valves.size(); ++v) {
    if (v > 0)
      text += ", ";
    text += "{\"positions\": " + std::to_string(state.valves[v].positions) +
            ", \"position\": " + std::to_string(state.valves[v].position);
    // No comma is written here, so appendOtherKeys has to bring its own; it must come before the
    // closing brace for the keys to stay inside this valve's object.
    appendOtherKeys(text, state.valveOtherKeys[v]);
    text += "}";
  }
  text += "], \"volume_ml\": ";
  appendJsonFixed(text, state.volumeMl, 6);
  appendOtherKeys(text, state.otherKeys);
  text += "}\n";
  return text;
}

std::optional<StationState> parseStationState(std::string_view text, std::string &why) {
  // addWhy appends, so a reason left from an earlier call would otherwise show up in this one.
  why.clear();
  const std::optional<nlohmann::json> object = keptFileObject(text, why);
  if (!object)
    return std::nullopt;
  const nlohmann::json &json = *object;
  StationState state;
  const auto valves = json.find("valves");
  // A list of any other length is refused whole: with three valves in the file, both keep their
  // defaults and the keys inside them are not taken over.
  if (valves == json.end() || !valves->is_array() || valves->size() != state.valves.size()) {
    addWhy(why, "\"valves\" is not a list of two valves");
  } else {
    for (std::size_t v = 0; v < state.valves.size(); ++v) {
      const nlohmann::json &valve = (*valves)[v];
      const std::optional<ValvePosition> position =
          valve.is_object() ? parseValve(valve) : std::nullopt;
      if (position)
        state.valves[v] = *position;
      else
        addWhy(why, "valve " + std::to_string(v + 1) +
                        " has no positions 1 to 99 and position within them");
      // Taken even when the positions were refused, so a later save still writes the valve's
      // unknown keys back.
      if (valve.is_object())
        state.valveOtherKeys[v] = otherKeysOf(valve, {"positions", "position"});
    }
  }
  const auto volume = json.find("volume_ml");
  // The type is tested before the value is read, because get<double>() throws on a string or an
  // object. A volume of 0 is accepted.
  if (volume == json.end() || !volume->is_number() || !std::isfinite(volume->get<double>()) ||
      volume->get<double>() < 0)
    addWhy(why, "\"volume_ml\" is not a volume");
  else
    state.volumeMl = volume->get<double>();
  state.otherKeys = otherKeysOf(json, {"valves", "volume_ml"});
  return state;
}

StateLoad loadStationState(const std::string &folder) {
  StateLoad load;
  KeptFileLoad kept =
      loadKeptFile(stateFilePath(folder), kMaxStateBytes, {"state", "the defaults are used"},
                   [&load](std::string_view text, std::string &why) {
                     // A state with some bad fields still counts as read: its good fields go into
                     // load.state, and `why` carries the rest. Only text that is no JSON object
                     // leaves load.state at its defaults.
                     std::optional<StationState> state = parseStationState(text, why);
                     if (state)
                       load.state = std::move(*state);
                     return state.has_value();
                   });
  load.problem = std::move(kept.problem);
  load.damaged = std::move(kept.damaged);
  return load;
}

ConfigResult keepDamagedState(const std::string &folder, const DamagedState &damaged,
                              const FileOps &ops) {
  return keepDamagedFile(stateFilePath(folder), damaged, ops);
}

void removeLeftoverStateFiles(const std::string &folder) {
  removeLeftoverSaves(folder, kStateFileName);
}

ConfigResult saveStationState(const std::string &folder, const StationState &state,
                              const FileOps &ops) {
  const std::string text = stationStateText(state);
  return saveKeptFile(stateFilePath(folder), text, ops);
}

} // namespace tavelor
