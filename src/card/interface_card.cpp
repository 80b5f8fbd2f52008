/*
 * Drives the card through two ports, the DAC word at the base and the control byte above it.
 * latch_ shadows the control byte, so each operation changes its own bits and writes the whole
 * byte out with the others as they stood.
 */
#include "card/interface_card.h"

#include "model/number_text.h"

namespace tavelor {

namespace {

constexpr std::uint8_t kValveBitsOff = 0xF3;

} // namespace

// In voltage mode a value of 1.221 gives 1000 counts; in pump speed mode with a speed factor of 2
// the divisor doubles and it gives 500.
std::uint16_t dacCount(Real6 value, OutputMode mode, const DeviceSettings &live) {
  Real6 divisor = kVoltsPerCount;
  if (mode == kModePumpSpeed || mode == kModeVolume) {
    const Real6 factor = mode == kModePumpSpeed ? live.speedFactor : live.volumeFactor;
    if (!(factor > Real6()))
      return 0;
    divisor = kVoltsPerCount * factor;
  } else if (mode != kModeVoltage) {
    return 0;
  }
  const Real6Result quotient = checkedDiv(value, divisor);
  if (quotient.status == Real6Status::kDivisionByZero) {
    // A factor so small that the divisor vanished: the quotient is beyond any count.
    return value > Real6() ? kMaxDacCount : 0;
  }
  const std::int32_t count = roundReal(quotient.value); // saturates, so huge stays huge
  if (count < 0)
    return 0;
  if (count > kMaxDacCount)
    return kMaxDacCount;
  return static_cast<std::uint16_t>(count);
}

void InterfaceCard::applyOutputs(RunState state, Direction direction, Real6 value, OutputMode mode,
                                 const DeviceSettings &live) {
  dacWord_ = dacCount(value, mode, live);
  io_->outWord(portAddress_, dacWord_);

  // A state or direction not named in these tests leaves its bit as it was.
  if (state == kCycleRunning || state == kRotatingByHand)
    latch_ |= latch::kRotating;
  else if (state == kStopped)
    latch_ &= static_cast<std::uint8_t>(~latch::kRotating);

  if (direction == kLeft)
    latch_ |= latch::kLeft;
  else if (direction == kRight)
    latch_ &= static_cast<std::uint8_t>(~latch::kLeft);

  io_->outByte(controlPort(), latch_);
}

void InterfaceCard::writeSafe() {
  dacWord_ = 0;
  io_->outWord(portAddress_, 0);
  // clearLatch changes only the shadow; the write after it is what lowers the lines.
  clearLatch();
  io_->outByte(controlPort(), latch_);
}

// With the latch at 0x02 and valve 1 chosen, the port gets 0x06, then 1001 reads, then 0x02.
// Dropping the bits matters for the next call too, which needs them low to make a new rising edge.
// With neither valve chosen the writes and reads still take place.
void InterfaceCard::pulseValves(bool valve1, bool valve2) {
  if (valve1)
    latch_ |= latch::kValve1;
  if (valve2)
    latch_ |= latch::kValve2;
  io_->outByte(controlPort(), latch_);
  // The reads themselves are the pulse's length: no timer, no sleep.
  for (int i = 0; i < kPulseReads; ++i)
    static_cast<void>(io_->inByte(controlPort()));
  latch_ &= kValveBitsOff;
  io_->outByte(controlPort(), latch_);
}

bool probeInterface(PortIo &io, std::uint16_t port) {
  return io.inByte(port) == kCardIdentification;
}

void InterfaceCard::applyMethodOutputs(RunState state, const MethodRecord &method, Real6 value,
                                       const DeviceSettings &live) {
  applyOutputs(state, method.direction.get(), value, method.outputMode.get(), live);
}

} // namespace tavelor
