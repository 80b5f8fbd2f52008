/*
 * Copies a ConfigImage to and from a plain byte array without checking or changing a field, and
 * passes such an array to writeFileAtomically, whose result is returned as it is.
 */
#include "model/config_image_io.h"

#include <cstring>

namespace tavelor {

ConfigImageBytes imageBytes(const ConfigImage &image) {
  ConfigImageBytes bytes{};
  std::memcpy(bytes.data(), &image, bytes.size());
  return bytes;
}

ConfigImage imageFromBytes(const ConfigImageBytes &bytes) {
  ConfigImage image;
  std::memcpy(&image, bytes.data(), bytes.size());
  return image;
}

ConfigResult writeConfigImage(const std::string &path, const ConfigImageBytes &bytes,
                              const FileOps &ops) {
  return writeFileAtomically(path, bytes, ops);
}

} // namespace tavelor
