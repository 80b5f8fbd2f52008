#pragma once
// The small JSON files the station keeps beside korvent.ini (the state, the alarms): read
// without blocking, a damaged one kept aside before a save replaces it, and what killed saves
// left of them removed.  Keys this program does not know are carried through as they were.
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "model/config_file.h"
#include "model/file_ops.h"

namespace tavelor {

// Where a damaged file is kept before a save replaces it.
inline constexpr const char *kDamagedSuffix = ".damaged";

using OtherKeys = std::vector<std::pair<std::string, std::string>>; // key, its value as JSON

// The keys of `object` that are not among `ours`, with their values as JSON.
OtherKeys otherKeysOf(const nlohmann::json &object, std::initializer_list<const char *> ours);
// ", \"key\": value" for each.
void appendOtherKeys(std::string &text, const OtherKeys &keys);

// `name` in `folder`.
std::string sideFilePath(const std::string &folder, const char *name);

struct SideFileRead {
  bool found = false;
  std::string text;
  std::string error;     // why it could not be read ("" when it could, or is missing)
  bool tooLarge = false; // longer than the limit: `text` holds none of it
};

// A missing file is not found, silently; a FIFO, a device or a folder of that name is refused
// without waiting on it.
SideFileRead readSideFile(const std::string &path, std::size_t maxBytes);

// The damaged file as it was read at start, to be kept before a save replaces it.
struct DamagedFile {
  std::string text;
  bool whole = true; // false: too large to hold, so the file itself is moved aside
};

// Keeps a damaged `path` as `path`.damaged, replacing an older one there.
ConfigResult keepDamagedFile(const std::string &path, const DamagedFile &damaged,
                             const FileOps &ops = systemFileOps());

// Removes what killed saves left beside `name` ("NAME.XXXXXX", "NAME.damaged.XXXXXX").
void removeLeftoverSideFiles(const std::string &folder, const char *name);

// Crash-safe, like the configuration file.
ConfigResult saveSideFile(const std::string &path, std::string_view text,
                          const FileOps &ops = systemFileOps());

} // namespace tavelor
