#pragma once
// A configuration file read as it stands: its length and its first 6326 bytes, without the
// repairs that loading for the window makes, so that damage can be shown and kept.
#include <cstdint>
#include <optional>
#include <string>

#include "model/config_image_io.h"

namespace tavelor {

struct RawConfigFile {
  std::uint64_t size = 0;   // the file's length in bytes
  ConfigImageBytes bytes{}; // its first 6326 bytes; zeros past the end of a short file
  bool holdsImage() const { return size >= kConfigImageSize; }
};

struct RawReadResult {
  std::optional<RawConfigFile> file;
  std::string error; // the reason, when there is no file
};

// Only regular files are read: a pipe or a device of that name could block or never end.
RawReadResult readRawConfigFile(const std::string &path);

} // namespace tavelor
