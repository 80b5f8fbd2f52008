#pragma once
// Writing a configuration image as its raw 6326 bytes, to a file of any name.  saveConfig
// writes through here; the configuration tool writes here directly, so that an image is
// stored exactly as given, also one whose indexes or texts break the table's rules.
#include <array>
#include <cstdint>
#include <string>

#include "model/atomic_file.h"
#include "model/config_file.h"
#include "model/records.h"

namespace tavelor {

using ConfigImageBytes = std::array<std::uint8_t, kConfigImageSize>;

ConfigImageBytes imageBytes(const ConfigImage &image);
ConfigImage imageFromBytes(const ConfigImageBytes &bytes);

// Writes the bytes to `path` atomically, by the rules saveConfig describes: a temporary file
// beside it is written, synced and renamed over the old file, and the folder is synced; the
// old file's permission bits are kept; a directory of that name or a file without any write
// permission bit is refused with 5.  The error numbers are those of config_file.h.
ConfigResult writeConfigImage(const std::string &path, const ConfigImageBytes &bytes,
                              const FileOps &ops = systemFileOps());

} // namespace tavelor
