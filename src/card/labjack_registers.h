#pragma once
// The LabJack T7 and T4 registers the card uses over Modbus TCP, and how the card's values
// become register words.  Pure functions: no connection here.
//
// Every 32-bit value goes out big-endian with its high word first, the device's own order.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavelor::labjack {

inline constexpr int kDac0 = 1000;            // FLOAT32, volts
inline constexpr int kDioFirst = 2000;        // one UINT16 register per digital line
inline constexpr int kDioAnalogEnable = 2880; // UINT32, T4: a set bit makes its line analogue
inline constexpr int kTest = 55100;           // UINT32, always 0x00112233
inline constexpr int kProductId = 60000;      // FLOAT32, 7 on a T7, 4 on a T4
inline constexpr std::uint32_t kTestValue = 0x00112233;
inline constexpr int kDioLines = 23; // FIO0-7, EIO0-7, CIO0-3, MIO0-2

using Words = std::array<std::uint16_t, 2>;

Words float32Words(float value);
float wordsFloat32(Words words);
Words uint32Words(std::uint32_t value);
std::uint32_t wordsUint32(Words words);

// DAC0 for a DAC count: n x 5 / 4095 volts.
float dacVolts(std::uint16_t count);

// 7 or 4 for a T7 or a T4; 0 for anything else.
int productModel(Words productWords);

// The identification byte the card's base answers: 0x1C when TEST holds its fixed pattern
// and the product is a T7 or a T4, 0xFF otherwise.
std::uint8_t probeAnswer(Words testWords, Words productWords);

// The digital lines (DIO numbers) of the control byte's bits 0x01, 0x02, 0x04 and 0x08:
// direction, rotation, valve 1, valve 2.
struct Lines {
  std::array<int, 4> dio{};
  std::uint32_t mask() const;
  bool operator==(const Lines &) const = default;
};

// FIO0-3 on a T7, FIO4-7 on a T4 (whose FIO0-3 are analogue only).
Lines defaultLines(int model);

// "FIO0".."FIO7", "EIO0".."EIO7", "CIO0".."CIO3", "MIO0".."MIO2" or "DIO0".."DIO22", in any
// letter case: the DIO number, or nullopt.
std::optional<int> lineNumber(std::string_view name);
std::string lineName(int dio);

// "D,R,V1,V2": four distinct line names; nullopt with `error` set otherwise.
std::optional<Lines> parseLines(std::string_view text, std::string *error = nullptr);

struct RegisterWrite {
  int address = 0;
  std::vector<std::uint16_t> values;
  bool operator==(const RegisterWrite &) const = default;
};

// The writes that take the four lines from control byte `from` to `to`: the changed lines
// only, neighbouring registers of the four lines joined into one request, so the default
// lines always change in one request and two valves rise and fall together.
std::vector<RegisterWrite> lineWrites(std::uint8_t from, std::uint8_t to, const Lines &lines);

// All four lines low, whatever they were.
std::vector<RegisterWrite> linesLow(const Lines &lines);

// The DAC0 write for a DAC count.
RegisterWrite dacWrite(std::uint16_t count);

} // namespace tavelor::labjack
