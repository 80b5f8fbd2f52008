/*
 * Checks the card logic against a simulated card that logs port accesses. dacCount turns an output
 * value into a 12-bit count; applyOutputs and pulseValves send counts and control bytes through
 * the port interface, and InterfaceCard holds the control byte between calls as its latch. The
 * tests compare whole access sequences, because order and repetition matter as much as the values.
 * The DAC word goes to the base address and the control byte to base + 1, where bit 0 means left,
 * bit 1 rotating, and bits 2 and 3 are the two valves.
 */
#include "card/interface_card.h"

#include <gtest/gtest.h>

#include <vector>

#include "sim/simulated_card.h"

namespace tavelor {
namespace {

// Copies the log into a vector, so that one EXPECT_EQ compares entries, order and length together.
std::vector<AccessEntry> logOf(const SimulatedCard &card) {
  return {card.log().begin(), card.log().end()};
}

DeviceSettings factors(double speed, double volume) {
  DeviceSettings d{};
  d.port.set(kDefaultPort);
  d.speedFactor = Real6::fromDouble(speed);
  d.volumeFactor = Real6::fromDouble(volume);
  return d;
}

// Full scale is 5 V at 4095 counts, so 819 counts per volt. Speed and volume are first divided by
// their own factor: 60 / 20 = 3 gives 3 * 819 = 2457. Negative results, unknown modes and factors
// that are zero or negative give 0.
TEST(DacCount, RoundsTheQuotientAndLimitsItToTwelveBits) {
  struct Case {
    OutputMode mode;
    double speedFactor, volumeFactor, value;
    std::uint16_t expected;
  };
  const Case cases[] = {
      {kModeVoltage, 1, 1, 1.0, 819},
      {kModeVoltage, 1, 1, 3.0, 2457},
      {kModeVoltage, 1, 1, 5.0, 4095},
      {kModeVoltage, 1, 1, 6.0, 4095},    // 4914, limited
      {kModeVoltage, 1, 1, 4.9993, 4094}, // 4094.43
      {kModeVoltage, 1, 1, 4.9994, 4095}, // 4094.51
      {kModeVoltage, 1, 1, 0.0006, 0},    // 0.491
      {kModeVoltage, 1, 1, 0.00062, 1},   // 0.508
      {kModeVoltage, 1, 1, 0.0, 0},
      {kModeVoltage, 1, 1, -1.0, 0},
      {kModeVoltage, 1, 1, 3e6, 4095}, // beyond the 32-bit range of the rounding
      {kModeVoltage, 1, 1, -3e6, 0},
      {kModeVoltage, 1, 1, 1e30, 4095},
      {kModePumpSpeed, 20, 1, 60, 2457},
      {kModePumpSpeed, 1, 1, 100, 4095},
      {kModePumpSpeed, 1, 1, 80.02, 4095}, // 65536.4
      {kModePumpSpeed, 20, 1, -60, 0},
      {kModeVolume, 1, 5, 10, 1638},
      {kModeVolume, 1, 1.5, 3, 1638},
      {kModeVolume, 5, 1, 10, 4095}, // the volume factor, not the speed one
      // What only a foreign configuration file can hold.
      {OutputMode{300}, 1, 1, 3.0, 0},
      {OutputMode{0}, 1, 1, 3.0, 0},
      {kModePumpSpeed, 0, 1, 60, 0},
      {kModeVolume, 1, -5, 10, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " value " << c.value);
    EXPECT_EQ(dacCount(Real6::fromDouble(c.value), c.mode, factors(c.speedFactor, c.volumeFactor)),
              c.expected);
  }
}

// Dividing by so small a factor must not overflow or wrap: a positive value ends at 4095, a
// negative one at 0, and zero stays 0.
TEST(DacCount, AFactorTooSmallForTheDivisorStillLimits) {
  DeviceSettings live = factors(1, 1);
  live.speedFactor = Real6::fromBytes({0x01, 0, 0, 0, 0, 0}); // the smallest Real6
  EXPECT_EQ(dacCount(Real6::fromInt(1), kModePumpSpeed, live), 4095);
  EXPECT_EQ(dacCount(Real6::fromInt(-1), kModePumpSpeed, live), 0);
  EXPECT_EQ(dacCount(Real6(), kModePumpSpeed, live), 0);
}

TEST(ApplyOutputs, WritesTheDacWordThenTheControlByte) {
  SimulatedCard sim(0x23A);
  InterfaceCard card{sim, 0x23A};
  // 1 V is 819 counts, and rotating left sets bits 1 and 0, hence 0x03.
  card.applyOutputs(kRotatingByHand, kLeft, Real6::fromInt(1), kModeVoltage, factors(1, 1));
  // A speed of 0 is written too, also with the rotation bit set.
  card.applyOutputs(kCycleRunning, kLeft, Real6(), kModeVoltage, factors(1, 1));
  const std::vector<AccessEntry> expected = {
      {AccessKind::kOutWord, 0x23A, 819, 1},
      {AccessKind::kOutByte, 0x23B, 0x03, 1},
      {AccessKind::kOutWord, 0x23A, 0, 1},
      {AccessKind::kOutByte, 0x23B, 0x03, 1},
  };
  // The second call writes 0x03 again although the latch already holds it: the card class does not
  // suppress unchanged values.
  EXPECT_EQ(logOf(sim), expected);
  EXPECT_EQ(card.latch(), 0x03);
  EXPECT_TRUE(sim.pump().rotating);
  EXPECT_TRUE(sim.pump().left);
}

// The third initializer of InterfaceCard presets the latch. From 0x0C, rotating left gives 0x0C |
// 0x03 = 0x0F, so a valve bit that is already set survives.
TEST(ApplyOutputs, SetsOnlyTheRotationAndDirectionBits) {
  struct Case {
    std::uint8_t before;
    RunState state;
    Direction direction;
    std::uint8_t after;
  };
  const Case cases[] = {
      {0x03, kStopped, kLeft, 0x01},
      {0x00, kCycleRunning, kRight, 0x02},
      {0x01, kRotatingByHand, kRight, 0x02},
      {0x03, RunState{203}, Direction{208}, 0x03}, // other values leave their bit
      {0x00, RunState{0}, Direction{0}, 0x00},
      {0x0C, kStopped, kRight, 0x0C}, // the valve bits are not touched
      {0x0C, kRotatingByHand, kLeft, 0x0F},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.before} << " " << c.state << " " << c.direction);
    SimulatedCard sim(0x23A);
    InterfaceCard card{sim, 0x23A, c.before};
    card.applyOutputs(c.state, c.direction, Real6::fromInt(3), kModeVoltage, factors(1, 1));
    EXPECT_EQ(card.latch(), c.after);
    // Exactly two accesses, asserted because the next lines index the log.
    ASSERT_EQ(sim.log().size(), 2u);
    EXPECT_EQ(sim.log()[0], (AccessEntry{AccessKind::kOutWord, 0x23A, 2457, 1}));
    EXPECT_EQ(sim.log()[1], (AccessEntry{AccessKind::kOutByte, 0x23B, c.after, 1}));
  }
}

struct PulseCase {
  std::uint8_t latchBefore;
  bool valve1, valve2;
  std::uint8_t raised;
};

// The raised byte is the latch plus 0x04 for valve 1 and 0x08 for valve 2: 0x02 with both gives
// 0x0E. The reads between the two writes give the pulse its length.
TEST(PulseValves, WritesRaisedLatchReads1001TimesAndDropsBothValveBits) {
  const PulseCase cases[] = {
      {0x00, false, false, 0x00}, // every tick pulses, also with nothing due
      {0x03, true, false, 0x07},  // rotating left: bits 0 and 1 stay
      {0x01, false, true, 0x09},
      {0x02, true, true, 0x0E}, // both valves on one pulse
  };
  for (const PulseCase &c : cases) {
    // Gives each case its own number, such as 3 * 4 + 2 = 14 for the second.
    SCOPED_TRACE(static_cast<int>(c.latchBefore) * 4 + c.valve1 * 2 + c.valve2);
    SimulatedCard sim(0x300);
    InterfaceCard card{sim, 0x300, c.latchBefore};
    card.pulseValves(c.valve1, c.valve2);

    EXPECT_EQ(card.latch(), c.latchBefore);
    const std::vector<AccessEntry> expected = {
        {AccessKind::kOutByte, 0x301, c.raised, 1},
        {AccessKind::kInByte, 0x301, 0xFF, kPulseReads},
        {AccessKind::kOutByte, 0x301, c.latchBefore, 1},
    };
    EXPECT_EQ(logOf(sim), expected);
    // One write, 1001 reads and one write; the log folds the equal reads into a single entry with
    // a repeat count.
    EXPECT_EQ(sim.accessCount(), 1003u);
    EXPECT_EQ(sim.valvePosition(1), c.valve1 ? 1 : 0);
    EXPECT_EQ(sim.valvePosition(2), c.valve2 ? 1 : 0);
  }
}

// The address is looked up on each call, so setPortAddress acts from the next pulse on without a
// new card object.
TEST(PulseValves, UsesTheAddressInForceAtTheCall) {
  SimulatedCard sim(0x23A);
  InterfaceCard card{sim, 0x300};
  card.pulseValves(true, false);
  EXPECT_EQ(sim.valvePosition(1), 0); // no card answers at 0x300
  card.setPortAddress(0x23A);
  card.pulseValves(true, false);
  EXPECT_EQ(sim.valvePosition(1), 1);
  EXPECT_EQ(sim.log().back().port, 0x23B);
}

// The probe reads the base address once and compares. Reading the control byte's address, 0x23B,
// yields 0xFF just as an empty address does.
TEST(ProbeInterface, OneReadTrueOnlyFor0x1C) {
  SimulatedCard sim(0x23A);
  EXPECT_TRUE(probeInterface(sim, 0x23A));
  EXPECT_FALSE(probeInterface(sim, 0x23B));
  EXPECT_FALSE(probeInterface(sim, 0x300));
  const std::vector<AccessEntry> expected = {
      {AccessKind::kInByte, 0x23A, 0x1C, 1},
      {AccessKind::kInByte, 0x23B, 0xFF, 1},
      {AccessKind::kInByte, 0x300, 0xFF, 1},
  };
  EXPECT_EQ(logOf(sim), expected);

  SimulatedCard absent(std::nullopt);
  // With no card at all the probe still costs one read and returns false.
  EXPECT_FALSE(probeInterface(absent, 0x23A));
  EXPECT_EQ(absent.accessCount(), 1u);
}

} // namespace
} // namespace tavelor
