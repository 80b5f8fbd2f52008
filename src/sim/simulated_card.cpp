#include "sim/simulated_card.h"

#include "card/interface_card.h"

namespace tavelor {

namespace {
constexpr std::uint8_t kNoCardAnswer = 0xFF; // an open bus reads all ones
} // namespace

SimulatedCard::SimulatedCard(std::optional<std::uint16_t> base, std::size_t logCapacity)
    : base_(base), capacity_(logCapacity) {}

void SimulatedCard::record(AccessKind kind, std::uint16_t port, std::uint16_t value) {
  ++accesses_;
  const AccessEntry entry{kind, port, value, 1};
  if (listener_)
    listener_(entry);
  // From the arguments, not from `entry`: a read of the entry just written costs a pulse
  // several microseconds.
  if (capacity_ == 0 || (!log_.empty() && foldInto(log_.back(), kind, port, value)))
    return;
  if (log_.size() >= capacity_)
    log_.pop_front();
  log_.push_back(entry);
}

void SimulatedCard::outWord(std::uint16_t port, std::uint16_t value) {
  record(AccessKind::kOutWord, port, value);
  if (base_ && port == *base_)
    outputs_.writeDac(value);
}

void SimulatedCard::outByte(std::uint16_t port, std::uint8_t value) {
  record(AccessKind::kOutByte, port, value);
  if (base_ && port == static_cast<std::uint16_t>(*base_ + 1))
    outputs_.writeControl(value);
}

std::uint8_t SimulatedCard::inByte(std::uint16_t port) {
  const std::uint8_t value = base_ && port == *base_ ? kCardIdentification : kNoCardAnswer;
  record(AccessKind::kInByte, port, value);
  return value;
}

} // namespace tavelor
