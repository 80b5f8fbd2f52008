#include "sim/simulated_card.h"

#include <algorithm>

#include "card/interface_card.h"

namespace tavelor {

namespace {
constexpr std::uint8_t kNoCardAnswer = 0xFF; // an open bus reads all ones
constexpr std::uint16_t kDacMask = 0x0FFF;    // the DAC takes 12 bits

bool validValve(int valve) { return valve == 1 || valve == 2; }
} // namespace

SimulatedCard::SimulatedCard(std::optional<std::uint16_t> base, std::size_t logCapacity)
    : base_(base), capacity_(logCapacity) {}

void SimulatedCard::record(AccessKind kind, std::uint16_t port, std::uint16_t value) {
  ++accesses_;
  const AccessEntry entry{kind, port, value, 1};
  if (listener_)
    listener_(entry);
  if (capacity_ == 0)
    return;
  if (kind == AccessKind::kInByte && !log_.empty()) {
    AccessEntry &last = log_.back();
    if (last.kind == kind && last.port == port && last.value == value &&
        last.count < UINT32_MAX) {
      ++last.count;
      return;
    }
  }
  if (log_.size() >= capacity_)
    log_.pop_front();
  log_.push_back(entry);
}

void SimulatedCard::outWord(std::uint16_t port, std::uint16_t value) {
  record(AccessKind::kOutWord, port, value);
  if (base_ && port == *base_)
    pump_.dacCount = static_cast<std::uint16_t>(value & kDacMask);
}

void SimulatedCard::outByte(std::uint16_t port, std::uint8_t value) {
  record(AccessKind::kOutByte, port, value);
  if (!base_ || port != static_cast<std::uint16_t>(*base_ + 1))
    return;
  // A valve steps on the rising edge of its pulse bit.
  const std::uint8_t rising = static_cast<std::uint8_t>(value & ~control_);
  const std::uint8_t valveBits[2] = {latch::kValve1, latch::kValve2};
  for (int v = 0; v < 2; ++v) {
    if ((rising & valveBits[v]) != 0) {
      position_[v] = (position_[v] + 1) % positions_[v];
      ++pulses_[v];
    }
  }
  control_ = value;
  pump_.rotating = (value & latch::kRotating) != 0;
  pump_.left = (value & latch::kLeft) != 0;
}

std::uint8_t SimulatedCard::inByte(std::uint16_t port) {
  const std::uint8_t value = base_ && port == *base_ ? kCardIdentification : kNoCardAnswer;
  record(AccessKind::kInByte, port, value);
  return value;
}

int SimulatedCard::valvePosition(int valve) const {
  return validValve(valve) ? position_[valve - 1] : 0;
}

std::uint64_t SimulatedCard::valvePulses(int valve) const {
  return validValve(valve) ? pulses_[valve - 1] : 0;
}

void SimulatedCard::setValvePositions(int valve, int positions) {
  if (!validValve(valve))
    return;
  const int n = std::clamp(positions, 1, kMaxValvePositions);
  positions_[valve - 1] = n;
  position_[valve - 1] %= n;
}

void SimulatedCard::setValvePosition(int valve, int position) {
  if (validValve(valve))
    position_[valve - 1] = std::clamp(position, 0, positions_[valve - 1] - 1);
}

} // namespace tavelor
