#pragma once
// One raw access to the card's ports as it is logged, traced and shown: a run of equal reads at
// one port is one entry with its count.
#include <cstdint>

namespace tavelor {

enum class AccessKind : std::uint8_t { kOutWord, kOutByte, kInByte };

struct AccessEntry {
  AccessKind kind;
  std::uint16_t port;
  std::uint16_t value;
  std::uint32_t count = 1; // > 1 only for a folded run of equal reads
  friend bool operator==(const AccessEntry &, const AccessEntry &) = default;
};

// Folds `access` into `last` when it repeats the read `last` holds (a valve pulse's 1001 reads
// of one port are one entry); false when it begins an entry of its own.
inline bool foldInto(AccessEntry &last, AccessKind kind, std::uint16_t port, std::uint16_t value,
                     std::uint32_t count = 1) {
  if (kind != AccessKind::kInByte || last.kind != kind || last.port != port ||
      last.value != value || last.count > UINT32_MAX - count)
    return false;
  last.count += count;
  return true;
}
inline bool foldInto(AccessEntry &last, const AccessEntry &access) {
  return foldInto(last, access.kind, access.port, access.value, access.count);
}

} // namespace tavelor
