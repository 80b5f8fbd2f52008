#pragma once
// Replacing a file so that a crash at any moment leaves the old file or the new one, whole.
#include <cstdint>
#include <span>
#include <string>

#include "model/config_file.h"

namespace tavelor {

// The folder that holds `path` ("." for a bare file name, "/" for a file at the root).
std::string folderOf(const std::string &path);

// Writes `bytes` to `path`: a temporary file beside it is written, synced and renamed over the
// old file, and the folder is synced; the old file's permission bits are kept; a directory of
// that name or a file without any write permission bit is refused with 5.  The error numbers
// are those of config_file.h.
ConfigResult writeFileAtomically(const std::string &path, std::span<const std::uint8_t> bytes,
                                 const FileOps &ops = systemFileOps());

} // namespace tavelor
