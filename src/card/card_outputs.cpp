/*
 * Models the pump and two stepping valves from the words and bytes written to the card. control_
 * remembers the last control byte, and a valve steps only where its bit goes from 0 to 1, so
 * holding a bit high moves nothing.
 */
#include "card/card_outputs.h"

#include <algorithm>

#include "card/interface_card.h"

namespace tavelor {

namespace {
bool validValve(int valve) { return valve == 1 || valve == 2; }
} // namespace

void CardOutputs::writeDac(std::uint16_t value) {
  // The mask wraps and does not limit: 4096 becomes 0.
  pump_.dacCount = static_cast<std::uint16_t>(value & kMaxDacCount); // the DAC takes 12 bits
}

unsigned CardOutputs::writeControl(std::uint8_t value) {
  // After 0x02, writing 0x06 leaves 0x04 here and steps valve 1; writing 0x06 again leaves 0.
  const std::uint8_t rising = static_cast<std::uint8_t>(value & ~control_);
  const std::uint8_t valveBits[2] = {latch::kValve1, latch::kValve2};
  unsigned stepped = 0;
  for (int v = 0; v < 2; ++v) {
    if ((rising & valveBits[v]) != 0) {
      position_[v] = (position_[v] + 1) % positions_[v];
      ++pulses_[v];
      stepped |= 1u << v;
    }
  }
  control_ = value;
  pump_.rotating = (value & latch::kRotating) != 0;
  pump_.left = (value & latch::kLeft) != 0;
  return stepped;
}

int CardOutputs::valvePosition(int valve) const {
  return validValve(valve) ? position_[valve - 1] : 0;
}

int CardOutputs::valvePositions(int valve) const {
  return validValve(valve) ? positions_[valve - 1] : 0;
}

std::uint64_t CardOutputs::valvePulses(int valve) const {
  return validValve(valve) ? pulses_[valve - 1] : 0;
}

void CardOutputs::setValvePositions(int valve, int positions) {
  if (!validValve(valve))
    return;
  const int n = std::clamp(positions, 1, kMaxValvePositions);
  positions_[valve - 1] = n;
  // Keeps the position below the new count: position 7 with 5 positions becomes 2.
  position_[valve - 1] %= n;
}

void CardOutputs::setValvePosition(int valve, int position) {
  if (validValve(valve))
    position_[valve - 1] = std::clamp(position, 0, positions_[valve - 1] - 1);
}

} // namespace tavelor
