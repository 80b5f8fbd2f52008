#pragma once
// The card's address as the window's lists show it: "$23A".
#include <cstdint>
#include <cstdio>
#include <string>

namespace tavelor {

inline std::string addressText(std::uint16_t address) {
  char text[8];
  std::snprintf(text, sizeof text, "$%03X", address);
  return text;
}

} // namespace tavelor
