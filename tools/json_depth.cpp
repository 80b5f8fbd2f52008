/*
 * Tracks bracket depth in a single loop with a counter, so the scan itself never recurses.
 */
#include "json_depth.h"

namespace tavelor {

bool nestsDeeperThan(std::string_view text, int limit) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // With limit 2, "[[" passes and a third opener returns true.
      if (++depth > limit)
        return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // Unmatched closers at depth 0 are ignored, so they cannot offset later openers.
      --depth;
    }
  }
  return false;
}

} // namespace tavelor
