#include "card/interface_card.h"

#include "model/number_text.h"

namespace tavelor {

namespace {

constexpr std::uint8_t kValveBitsOff = 0xF3;

std::uint16_t controlPort(const InterfaceCard &card) {
  return static_cast<std::uint16_t>(card.portAddress + 1);
}

} // namespace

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

void applyOutputs(InterfaceCard &card, std::uint8_t &controlLatch, RunState state,
                  Direction direction, Real6 value, OutputMode mode,
                  const DeviceSettings &live) {
  card.io.outWord(card.portAddress, dacCount(value, mode, live));

  if (state == kCycleRunning || state == kRotatingByHand)
    controlLatch |= latch::kRotating;
  else if (state == kStopped)
    controlLatch &= static_cast<std::uint8_t>(~latch::kRotating);

  if (direction == kLeft)
    controlLatch |= latch::kLeft;
  else if (direction == kRight)
    controlLatch &= static_cast<std::uint8_t>(~latch::kLeft);

  card.io.outByte(controlPort(card), controlLatch);
}

void pulseValves(InterfaceCard &card, std::uint8_t &controlLatch, bool valve1, bool valve2) {
  if (valve1)
    controlLatch |= latch::kValve1;
  if (valve2)
    controlLatch |= latch::kValve2;
  card.io.outByte(controlPort(card), controlLatch);
  // The reads themselves are the pulse's length: no timer, no sleep.
  for (int i = 0; i < kPulseReads; ++i)
    static_cast<void>(card.io.inByte(controlPort(card)));
  controlLatch &= kValveBitsOff;
  card.io.outByte(controlPort(card), controlLatch);
}

bool probeInterface(PortIo &io, std::uint16_t port) {
  return io.inByte(port) == kCardIdentification;
}

void applyMethodOutputs(InterfaceCard &card, std::uint8_t &controlLatch, RunState state,
                        const MethodRecord &method, Real6 value, const DeviceSettings &live) {
  applyOutputs(card, controlLatch, state, method.direction.get(), value, method.outputMode.get(),
               live);
}

} // namespace tavelor
