#include "station/station_state.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "model/atomic_file.h"
#include "model/save_target.h"
#include "station/record_json.h"

namespace tavelor {
namespace {

// A state is a few hundred bytes; anything far beyond is no state of ours.
constexpr std::size_t kMaxStateBytes = 1 << 20;

// The names mkstemp gives a save's temporary file: the state file's, a dot, six of these.
bool isTempSuffixChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

OtherKeys otherKeysOf(const nlohmann::json &object, std::initializer_list<const char *> ours) {
  OtherKeys keys;
  for (const auto &[key, value] : object.items()) {
    bool known = false;
    for (const char *name : ours)
      known = known || key == name;
    if (!known)
      keys.emplace_back(key, value.dump());
  }
  return keys;
}

void appendOtherKeys(std::string &text, const OtherKeys &keys) {
  for (const auto &[key, value] : keys) {
    text += ", ";
    appendJsonUtf8(text, key);
    text += ": " + value;
  }
}

std::optional<ValvePosition> parseValve(const nlohmann::json &valve) {
  const auto positions = valve.find("positions");
  const auto position = valve.find("position");
  if (positions == valve.end() || position == valve.end() || !positions->is_number_integer() ||
      !position->is_number_integer())
    return std::nullopt;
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
  return (folder == "/" ? std::string() : folder) + "/" + kStateFileName;
}

std::string stationStateText(const StationState &state) {
  std::string text = "{\"valves\": [";
  for (std::size_t v = 0; v < state.valves.size(); ++v) {
    if (v > 0)
      text += ", ";
    text += "{\"positions\": " + std::to_string(state.valves[v].positions) +
            ", \"position\": " + std::to_string(state.valves[v].position);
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
  why.clear();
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
      if (valve.is_object())
        state.valveOtherKeys[v] = otherKeysOf(valve, {"positions", "position"});
    }
  }
  const auto volume = json.find("volume_ml");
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
  const std::string path = stateFilePath(folder);
  // Without blocking: a FIFO or a device of that name must not hold up the start.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (errno != ENOENT)
      load.problem = path + ": " + std::strerror(errno) + "; the defaults are used";
    return load;
  }
  struct stat status {};
  const char *refusal = nullptr;
  if (::fstat(fd, &status) != 0)
    refusal = std::strerror(errno);
  else if (S_ISDIR(status.st_mode))
    refusal = std::strerror(EISDIR);
  else if (!S_ISREG(status.st_mode))
    refusal = kNotARegularFile;
  if (refusal) {
    ::close(fd);
    load.problem = path + ": " + refusal + "; the defaults are used";
    return load;
  }
  std::string text;
  char chunk[4096];
  int readError = 0;
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      readError = errno;
    if (n <= 0)
      break;
    text.append(chunk, static_cast<std::size_t>(n));
    if (text.size() > kMaxStateBytes)
      break;
  }
  ::close(fd);
  if (readError != 0) {
    load.problem = path + ": " + std::strerror(readError) + "; the defaults are used";
    return load;
  }
  if (text.size() > kMaxStateBytes) {
    load.problem = path + ": damaged (larger than any state); the defaults are used";
    load.damaged = DamagedState{{}, false};
    return load;
  }
  std::string why;
  std::optional<StationState> state = parseStationState(text, why);
  if (state)
    load.state = std::move(*state);
  if (!why.empty()) {
    load.problem = path + ": damaged (" + why + "); " +
                   (state ? "the defaults are used for that, the rest as the file has it"
                          : "the defaults are used");
    load.damaged = DamagedState{std::move(text), true};
  }
  return load;
}

ConfigResult keepDamagedState(const std::string &folder, const DamagedState &damaged,
                              const FileOps &ops) {
  const std::string path = stateFilePath(folder);
  const std::string kept = path + kDamagedStateSuffix;
  if (!damaged.whole) {
    // Too large to have been held: the file itself goes aside, as it stands.
    if (ops.rename(path.c_str(), kept.c_str()) != 0 && errno != ENOENT)
      return ConfigResult{configErrorNumber(errno, FileAccess::kWrite), kept, std::strerror(errno)};
    return ConfigResult{0, kept, {}};
  }
  return writeFileAtomically(
      kept, {reinterpret_cast<const std::uint8_t *>(damaged.text.data()), damaged.text.size()},
      ops);
}

void removeLeftoverStateFiles(const std::string &folder) {
  DIR *dir = ::opendir(folder.c_str());
  if (!dir)
    return;
  const std::string stems[] = {std::string(kStateFileName) + ".",
                               std::string(kStateFileName) + kDamagedStateSuffix + "."};
  // Six letters and digits after the dot; six small letters alone are taken for a name
  // someone gave a copy ("backup"), which a save's random ones seldom are.
  const auto madeBySave = [&stems](std::string_view name) {
    for (const std::string &stem : stems) {
      if (name.size() != stem.size() + 6 || name.substr(0, stem.size()) != stem)
        continue;
      const std::string_view suffix = name.substr(stem.size());
      if (std::all_of(suffix.begin(), suffix.end(), isTempSuffixChar) &&
          !std::all_of(suffix.begin(), suffix.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
        return true;
    }
    return false;
  };
  while (const dirent *entry = ::readdir(dir)) {
    if (!madeBySave(entry->d_name))
      continue;
    // Only a file a save could have made: never a link, a folder or anything else.
    struct stat status {};
    if (::fstatat(::dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(status.st_mode))
      ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

ConfigResult saveStationState(const std::string &folder, const StationState &state,
                              const FileOps &ops) {
  const std::string text = stationStateText(state);
  return writeFileAtomically(stateFilePath(folder),
                             {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()},
                             ops);
}

} // namespace tavelor
