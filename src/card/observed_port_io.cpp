#include "card/observed_port_io.h"

namespace tavelor {

// The card first: a read's value is known only then, and a listener takes the access as done.
void ObservedPortIo::outWord(std::uint16_t port, std::uint16_t value) {
  card_.outWord(port, value);
  tell(AccessKind::kOutWord, port, value);
}

void ObservedPortIo::outByte(std::uint16_t port, std::uint8_t value) {
  card_.outByte(port, value);
  tell(AccessKind::kOutByte, port, value);
}

std::uint8_t ObservedPortIo::inByte(std::uint16_t port) {
  const std::uint8_t value = card_.inByte(port);
  tell(AccessKind::kInByte, port, value);
  return value;
}

} // namespace tavelor
