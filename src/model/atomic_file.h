#pragma once
// Replacing a file so that a crash at any moment leaves the old file or the new one, whole.
#include <cstdint>
#include <span>
#include <string>

#include "model/file_ops.h"

namespace tavelor {

// The folder that holds `path` ("." for a bare file name, "/" for a file at the root).
std::string folderOf(const std::string &path);

// Writes `bytes` to the file `path` reaches: a link is followed where its owner is the saver
// or the owner of its folder; a temporary file beside the real file is written, given the old
// file's owner, group and permission bits, synced and renamed over it, and the folder is
// synced.  Where the folder refuses a new file, or the new file cannot take the old owner, the
// old file is emptied and written in place (not crash-safe).  A directory, a device, a FIFO, a
// socket, a link that is not followed, or a file without any write permission bit is refused
// with 5 before anything is written.  The error numbers are those of config_file.h.
ConfigResult writeFileAtomically(const std::string &path, std::span<const std::uint8_t> bytes,
                                 const FileOps &ops = systemFileOps());

} // namespace tavelor
