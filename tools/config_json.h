#pragma once
// The configuration image as JSON, for backups, review and copying methods between stations.
// Every byte of the image has its place: the texts as text, the bytes after a text's zero as
// hexadecimal, the factors as their six bytes and as a decimal text.  The format is described
// in docs/tavelor-config-json.md.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/records.h"

namespace tavelor {

inline constexpr const char *kJsonFormatName = "tavelor-config";
inline constexpr int kJsonFormatVersion = 1;

nlohmann::ordered_json exportConfigJson(const ConfigImage &image);

struct ImportOutcome {
  std::optional<ConfigImage> image;
  std::string error;                 // one line, when there is no image
  std::vector<std::string> warnings; // the image is made, but says something odd
};

// Takes the factors' bytes when present, otherwise converts their decimal text with the
// program's number rules.  Also a damaged image is made exactly as described; what in it
// breaks the table's rules comes back as warnings.
ImportOutcome importConfigJson(std::string_view jsonText);

} // namespace tavelor
