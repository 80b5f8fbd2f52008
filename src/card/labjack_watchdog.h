#pragma once
// The device's watchdog as a safety net: two seconds without a request and the device itself
// sets DAC0 to 0 V and the four lines low.  Its settings live in the device's flash, so they
// are read at every connect and written only where they differ from what the card needs.
#include <array>
#include <cstdint>
#include <vector>

#include "card/labjack_registers.h"

namespace tavelor::labjack {

inline constexpr int kWatchdogFirst = 61600; // WATCHDOG_ENABLE_DEFAULT
inline constexpr int kWatchdogWords = 44;    // up to and with WATCHDOG_DAC0_DEFAULT
inline constexpr std::uint32_t kWatchdogTimeoutS = 2;

// Offsets from kWatchdogFirst of the settings the card depends on (each two registers).
namespace watchdog {
inline constexpr int kEnable = 0;
inline constexpr int kTimeout = 4;
inline constexpr int kStrictEnable = 10;
inline constexpr int kResetEnable = 20;
inline constexpr int kDioEnable = 30;
inline constexpr int kDioState = 32;
inline constexpr int kDioDirection = 34;
inline constexpr int kDioInhibit = 36;
inline constexpr int kDac0Enable = 40;
inline constexpr int kDac0 = 42;
// All of them, for a device that will only give them one at a time.
inline constexpr std::array<int, 10> kSettings = {
    kEnable,   kTimeout,      kStrictEnable, kResetEnable, kDioEnable,
    kDioState, kDioDirection, kDioInhibit,   kDac0Enable,  kDac0};
} // namespace watchdog

using WatchdogBlock = std::array<std::uint16_t, kWatchdogWords>;

// The writes that bring the settings read in `block` to a 2-second timeout that sets DAC0 to
// 0 V and the four lines low (as outputs, not inhibited; other lines keep their settings),
// with strict mode and the device reset off.  Empty when nothing differs.  Otherwise the
// watchdog is first disabled (when it was on), the differing settings follow, and enabling
// it comes last.
std::vector<RegisterWrite> watchdogWrites(const WatchdogBlock &block, const Lines &lines);

} // namespace tavelor::labjack
