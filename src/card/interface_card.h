#pragma once
// The XLD-48 card as the program uses it: base+0 takes the DAC count and reads back the
// identification byte, base+1 takes the control register (ControlLatch).
#include <cstdint>

#include "card/port_io.h"
#include "model/records.h"

namespace tavelor {

inline constexpr std::uint8_t kCardIdentification = 0x1C;
inline constexpr int kPulseReads = 1001;
inline constexpr std::uint16_t kMaxDacCount = 4095;

namespace latch {
inline constexpr std::uint8_t kLeft = 0x01;
inline constexpr std::uint8_t kRotating = 0x02;
inline constexpr std::uint8_t kValve1 = 0x04;
inline constexpr std::uint8_t kValve2 = 0x08;
} // namespace latch

// 0.001221 V per count, as the nearest Real6.
inline const Real6 kVoltsPerCount = Real6::fromBytes({0x77, 0x07, 0x23, 0xF6, 0x09, 0x20});

// The DAC count for a speed value in an output mode, limited to 0..4095.  An unknown mode or
// a factor not above 0 (only a foreign file can hold them) gives 0.
std::uint16_t dacCount(Real6 value, OutputMode mode, const DeviceSettings &live);

// One read of `port`: true when it answers 0x1C.
bool probeInterface(PortIo &io, std::uint16_t port);

// The card as the program drives it: its port access, the process-wide base address and the
// control register's shadow (ControlLatch), which only these operations change.  One exists
// per process.
class InterfaceCard {
public:
  // `latch`: the control register as last written, 0 at start-up.
  explicit InterfaceCard(PortIo &io, std::uint16_t portAddress = kDefaultPort,
                         std::uint8_t latch = 0)
      : io_(&io), portAddress_(portAddress), latch_(latch) {}

  PortIo &io() const { return *io_; }
  std::uint16_t portAddress() const { return portAddress_; }
  void setPortAddress(std::uint16_t address) { portAddress_ = address; }
  std::uint8_t latch() const { return latch_; }
  // The DAC count last written to base+0 (0 before the first write).
  std::uint16_t dacWord() const { return dacWord_; }
  // Back to the start-up value, as set-up wants it before its first write.
  void clearLatch() { latch_ = 0; }

  // Writes the DAC word to base+0, then brings bits 0 and 1 of the latch into line with the
  // run state and the direction and writes it to base+1.
  void applyOutputs(RunState state, Direction direction, Real6 value, OutputMode mode,
                    const DeviceSettings &live);
  // The same for a method: its direction and output mode, with `value` as the speed.
  void applyMethodOutputs(RunState state, const MethodRecord &method, Real6 value,
                          const DeviceSettings &live);
  // Raises the bits of the valves to step, writes the latch, reads base+1 1001 times, drops
  // both valve bits and writes the latch again.
  void pulseValves(bool valve1, bool valve2);
  // The way out when asked to leave the card safe: 0 V on base+0, then every line of the
  // control register low.
  void writeSafe();

private:
  std::uint16_t controlPort() const { return static_cast<std::uint16_t>(portAddress_ + 1); }

  PortIo *io_;
  std::uint16_t portAddress_;
  std::uint8_t latch_;
  std::uint16_t dacWord_ = 0;
};

} // namespace tavelor
