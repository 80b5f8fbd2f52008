#pragma once
// Writing a configuration image as its raw 6326 bytes, to a file of any name.  saveConfig
// writes through here; the configuration tool writes here directly, so that an image is
// stored exactly as given, also one whose indexes or texts break the table's rules.
#include <array>
#include <cstdint>
#include <string>

#include "model/atomic_file.h"
#include "model/file_ops.h"
#include "model/records.h"

namespace tavelor {

using ConfigImageBytes = std::array<std::uint8_t, kConfigImageSize>;

ConfigImageBytes imageBytes(const ConfigImage &image);
ConfigImage imageFromBytes(const ConfigImageBytes &bytes);

// Writes the bytes to the file `path` reaches, by the rules saveConfig describes: atomically
// through a temporary file beside that file, which takes the old file's owner, group and
// permission bits, or in place where that cannot be; a directory, a device, a FIFO, a socket,
// a link that is not followed, or a write-protected file is refused with 5 before anything is
// written.  The error numbers are those of config_file.h.
ConfigResult writeConfigImage(const std::string &path, const ConfigImageBytes &bytes,
                              const FileOps &ops = systemFileOps());

} // namespace tavelor
