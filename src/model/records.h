#pragma once
// The records the configuration file holds, laid out in memory exactly as in the file:
// little-endian, no gaps.  Every member is a byte array, so the layout is the same on every
// compiler and any bytes read from a file are a valid value.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/ids.h"
#include "model/real6.h"

namespace tavelor {

struct LeInt16 {
  std::array<std::uint8_t, 2> b{};
  constexpr std::int16_t get() const {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[0] | (b[1] << 8)));
  }
  constexpr void set(std::int16_t v) {
    const auto u = static_cast<std::uint16_t>(v);
    b[0] = static_cast<std::uint8_t>(u & 0xFF);
    b[1] = static_cast<std::uint8_t>(u >> 8);
  }
};

struct LeUInt16 {
  std::array<std::uint8_t, 2> b{};
  constexpr std::uint16_t get() const { return static_cast<std::uint16_t>(b[0] | (b[1] << 8)); }
  constexpr void set(std::uint16_t v) {
    b[0] = static_cast<std::uint8_t>(v & 0xFF);
    b[1] = static_cast<std::uint8_t>(v >> 8);
  }
};

// One of the 16-bit enumerations (Direction, OutputMode), stored like LeInt16.
template <typename E> struct LeEnum16 {
  LeInt16 raw;
  constexpr E get() const { return static_cast<E>(raw.get()); }
  constexpr void set(E v) { raw.set(static_cast<std::int16_t>(v)); }
};

// A zero-terminated text in a buffer of N bytes: at most N - 1 characters.  A buffer without
// a zero (a damaged file) reads as its first N - 1 characters, so nothing ever reads past it.
template <std::size_t N> struct TextField {
  static constexpr std::size_t kCapacity = N;
  static constexpr std::size_t kMaxLength = N - 1;
  std::array<char, N> b{};

  std::string_view view() const {
    std::size_t n = 0;
    while (n < kMaxLength && b[n] != '\0')
      ++n;
    return std::string_view(b.data(), n);
  }
  std::string str() const { return std::string(view()); }
  // Stores at most N - 1 characters and the terminating zero; the bytes after the zero are
  // left as they were, as in the stored records.
  void assign(std::string_view text) {
    const std::size_t n = text.size() < kMaxLength ? text.size() : kMaxLength;
    for (std::size_t i = 0; i < n; ++i)
      b[i] = text[i];
    b[n] = '\0';
  }
};

using MethodText = TextField<101>;
using MethodName = TextField<21>;

struct MethodRecord {
  LeEnum16<Direction> direction;   // 206 left, 207 right
  LeEnum16<OutputMode> outputMode; // 301, 302, 303
  MethodText cycleText;
  MethodText valve1Text;
  MethodText valve2Text;
  MethodText pumpText;
  MethodText speedText;
  MethodText description;
};

inline constexpr int kMethodSlots = 10;

struct MethodTable {
  std::array<MethodRecord, kMethodSlots> methods;
  std::array<MethodName, kMethodSlots> names;
  std::uint8_t lastIndex = 0;
  std::uint8_t currentIndex = 0;
};

struct DeviceSettings {
  LeUInt16 port;
  Real6 speedFactor;
  Real6 volumeFactor;
};

struct ConfigImage {
  MethodTable table;
  DeviceSettings settings; // savedSettings
};

static_assert(sizeof(MethodRecord) == 610);
static_assert(offsetof(MethodRecord, cycleText) == 4);
static_assert(offsetof(MethodRecord, description) == 509);
static_assert(sizeof(MethodTable) == 6312);
static_assert(offsetof(MethodTable, names) == 6100);
static_assert(offsetof(MethodTable, lastIndex) == 6310);
static_assert(sizeof(DeviceSettings) == 14);
static_assert(sizeof(ConfigImage) == 6326);
static_assert(offsetof(ConfigImage, settings) == 6312);

inline constexpr std::size_t kConfigImageSize = sizeof(ConfigImage);
inline constexpr std::uint16_t kDefaultPort = 0x23A;

// The records a MainWindow holds.
struct ControllerRecords {
  ConfigImage image; // the MethodTable and savedSettings
  MethodRecord workingMethod;
  DeviceSettings liveSettings;
};

void buildDefaults(ControllerRecords &records);

} // namespace tavelor
