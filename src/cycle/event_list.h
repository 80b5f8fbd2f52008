#pragma once
// A comma-separated text of times or speeds turned into 21 entries; a 0 entry ends the
// useful part of a list.
#include <array>
#include <cstddef>
#include <string_view>

#include "model/real6.h"

namespace tavelor {

inline constexpr std::size_t kEventListSize = 21;
using EventList = std::array<Real6, kEventListSize>;

// The text ends at its first zero byte.  With `increasingOnly` the entries in front of the
// first 0 entry rise strictly.  Tokens beyond the 21st are dropped.
void parseEventList(std::string_view text, bool increasingOnly, EventList &list);

// Entry i of a list, or 0 for an index outside 0..20: reaching past the last entry reads as
// the end of the list, never outside it.
inline Real6 entryAt(const EventList &list, int index) {
  return index >= 0 && static_cast<std::size_t>(index) < kEventListSize
             ? list[static_cast<std::size_t>(index)]
             : Real6();
}

} // namespace tavelor
