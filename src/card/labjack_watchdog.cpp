/*
 * Compares the watchdog settings read from the device with the ones the card needs and returns the
 * writes that close the gap. Settings are compared as register pairs, and those shared with other
 * lines are built from the value already held.
 */
#include "card/labjack_watchdog.h"

namespace tavelor::labjack {

namespace {

Words at(const WatchdogBlock &block, int offset) {
  const auto i = static_cast<std::size_t>(offset);
  return {block[i], block[i + 1]};
}

} // namespace

std::vector<RegisterWrite> watchdogWrites(const WatchdogBlock &block, const Lines &lines) {
  const std::uint32_t mask = lines.mask();
  auto u32 = [&](int offset) { return wordsUint32(at(block, offset)); };
  struct Wanted {
    int offset;
    Words words;
  };
  // Only the four lines' bits change in the DIO settings: with mask 0x0F, a held state of 0x15
  // becomes 0x10 and a direction of 0x100 becomes 0x10F.
  const Wanted settings[] = {
      {watchdog::kTimeout, uint32Words(kWatchdogTimeoutS)},
      {watchdog::kStrictEnable, uint32Words(0)},
      {watchdog::kResetEnable, uint32Words(0)},
      {watchdog::kDioEnable, uint32Words(1)},
      {watchdog::kDioState, uint32Words(u32(watchdog::kDioState) & ~mask)},
      {watchdog::kDioDirection, uint32Words(u32(watchdog::kDioDirection) | mask)},
      {watchdog::kDioInhibit, uint32Words(u32(watchdog::kDioInhibit) & ~mask)},
      {watchdog::kDac0Enable, uint32Words(1)},
      {watchdog::kDac0, float32Words(0.0f)},
  };
  std::vector<RegisterWrite> changes;
  for (const Wanted &wanted : settings)
    if (at(block, wanted.offset) != wanted.words)
      changes.push_back({kWatchdogFirst + wanted.offset, {wanted.words[0], wanted.words[1]}});
  // When every setting fits but the watchdog is off, the list holds just the enabling write.
  const bool enabled = u32(watchdog::kEnable) == 1;
  if (changes.empty() && enabled)
    return {};

  std::vector<RegisterWrite> writes;
  if (u32(watchdog::kEnable) != 0)
    writes.push_back({kWatchdogFirst + watchdog::kEnable, {0, 0}});
  writes.insert(writes.end(), changes.begin(), changes.end());
  writes.push_back({kWatchdogFirst + watchdog::kEnable, {0, 1}});
  return writes;
}

} // namespace tavelor::labjack
