#pragma once
// What the station's small JSON files beside korvent.ini share (the state file, the queue
// file): reading one without blocking, keeping a damaged one aside before a save replaces it,
// removing what killed saves left, and the keys this program does not know, kept as they were.
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/config_file.h"
#include "model/file_ops.h"

namespace tavelor {

// Where a damaged file is kept before a save replaces it.
inline constexpr const char *kDamagedSuffix = ".damaged";

using OtherKeys = std::vector<std::pair<std::string, std::string>>; // key, its value as JSON

// `name` in `folder`.
std::string keptFilePath(const std::string &folder, const char *name);

struct KeptFileRead {
  std::string text;
  std::string problem;   // why the file could not be read ("Permission denied"); empty: read
  bool missing = false;  // no such file
  bool tooLarge = false; // longer than the limit: `text` holds its first part only
};
// A regular file only, without blocking on a FIFO or a device of that name.
KeptFileRead readKeptFile(const std::string &path, std::size_t maxBytes);

// The damaged file as it was read at start, to be kept before a save replaces it.
struct DamagedState {
  std::string text;
  bool whole = true; // false: too large to hold, so the file itself is moved aside
};
// How a file's problem line speaks of it.
struct KeptFileWords {
  const char *what;      // "state": "damaged (larger than any state)"
  const char *fallback;  // what stands in for an unread file: "the defaults are used"
  bool toldKept = false; // the line ends "; it is kept as PATH.damaged"
};
struct KeptFileLoad {
  std::string problem;                 // one line; empty when the file was read whole or is missing
  std::optional<DamagedState> damaged; // read, but not all of it was taken
};
// Reads the file at `path` and hands its text to `take`, which keeps what it makes of it and
// says whether it made anything; `why` names what it could not take.  A missing file is
// silently nothing; one that cannot be read, is too large or is not all taken gives the line.
KeptFileLoad loadKeptFile(const std::string &path, std::size_t maxBytes, const KeptFileWords &words,
                          const std::function<bool(std::string_view text, std::string &why)> &take);

// Keeps the damaged file at `path` as `path`.damaged, replacing an older one there.
ConfigResult keepDamagedFile(const std::string &path, const DamagedState &damaged,
                             const FileOps &ops = systemFileOps());

// Writes `text` to `path` crash-safe, as the configuration file is written.
ConfigResult saveKeptFile(const std::string &path, std::string_view text,
                          const FileOps &ops = systemFileOps());

// Removes what killed saves left beside `name` ("NAME.XXXXXX", and "NAME.damaged.XXXXXX" of
// the damaged file's copy).
void removeLeftoverSaves(const std::string &folder, const char *name);

// The file's text as a JSON object; nothing, with why ("not JSON", "not a JSON object"), when
// it is none.
std::optional<nlohmann::json> keptFileObject(std::string_view text, std::string &why);

// The keys of `object` other than `ours`, and the same appended to a JSON object's text.
OtherKeys otherKeysOf(const nlohmann::json &object, std::initializer_list<const char *> ours);
void appendOtherKeys(std::string &text, const OtherKeys &keys);

} // namespace tavelor
