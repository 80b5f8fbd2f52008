#pragma once
// The three raw accesses to the card's I/O ports: the program's only contact with hardware.
#include <cstdint>

namespace tavelor {

class PortIo {
public:
  virtual ~PortIo() = default;
  virtual void outWord(std::uint16_t port, std::uint16_t value) = 0; // 16-bit write
  virtual void outByte(std::uint16_t port, std::uint8_t value) = 0;  // 8-bit write
  virtual std::uint8_t inByte(std::uint16_t port) = 0;               // 8-bit read
};

} // namespace tavelor
