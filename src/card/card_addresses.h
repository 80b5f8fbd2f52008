#pragma once
// The eight base addresses the XLD-48 card can be set to, in the order the address list shows
// them.  The card takes its base and the port above it; no other port belongs to it.
#include <array>
#include <cstdint>
#include <optional>

namespace tavelor {

inline constexpr std::array<std::uint16_t, 8> kCardAddresses = {0x222, 0x22A, 0x232, 0x23A,
                                                                0x242, 0x24A, 0x282, 0x28A};

// The card address whose two ports hold `port`, if any.
constexpr std::optional<std::uint16_t> cardAddressHolding(std::uint16_t port) {
  for (const std::uint16_t address : kCardAddresses)
    if (port == address || port == address + 1)
      return address;
  return std::nullopt;
}

} // namespace tavelor
