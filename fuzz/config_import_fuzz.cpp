// tavelor-config import's JSON as any file may hold it: a refusal always says why, and an
// image that is taken exports to JSON that imports to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config_json.h"
#include "model/config_image_io.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace tavelor;
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  const ImportOutcome outcome = importConfigJson(text);
  if (!outcome.image) {
    if (outcome.error.empty())
      std::abort();
    return 0;
  }
  const ImportOutcome again = importConfigJson(exportConfigJson(*outcome.image).dump());
  if (!again.image || imageBytes(*again.image) != imageBytes(*outcome.image))
    std::abort();
  return 0;
}
