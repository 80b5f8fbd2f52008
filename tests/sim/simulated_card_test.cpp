/*
 * Drives a simulated interface card through byte and word port accesses and checks what it
 * answers, logs and moves. A word written at the base sets the pump's DAC count. A byte written at
 * base + 1 is the control register: 0x02 rotates the pump, 0x01 gives its direction, and 0x04 and
 * 0x08 step valves 1 and 2. Each test builds its own card, so no state passes between tests.
 */
#include "sim/simulated_card.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavelor {
namespace {

constexpr std::uint16_t kBase = 0x23A;

TEST(SimulatedCard, AnswersIdentificationAtItsOwnBaseOnly) {
  SimulatedCard card(kBase);
  EXPECT_EQ(card.inByte(kBase), 0x1C);
  EXPECT_EQ(card.inByte(kBase + 1), 0xFF);
  EXPECT_EQ(card.inByte(0x300), 0xFF);

  // A card without a base answers nowhere; 0xFF is also what a present card gives for a port it
  // does not answer.
  SimulatedCard absent(std::nullopt);
  EXPECT_EQ(absent.inByte(kBase), 0xFF);
  EXPECT_EQ(absent.inByte(0), 0xFF);
}

TEST(SimulatedCard, FoldsRunsOfEqualReadsButNoWrites) {
  SimulatedCard card(kBase);
  std::vector<AccessEntry> heard;
  card.setListener([&heard](const AccessEntry &e) { heard.push_back(e); });

  card.outByte(kBase + 1, 0x03);
  card.outByte(kBase + 1, 0x03);
  for (int i = 0; i < 5; ++i)
    card.inByte(kBase + 1);
  card.inByte(kBase); // another port ends the run
  card.inByte(kBase);
  card.outWord(kBase, 819);
  card.inByte(kBase); // a write in between ends it too

  // The last field is the run length: five equal reads fold into one entry, while the two equal
  // writes stay apart because each write acts on the card.
  const std::vector<AccessEntry> expected = {
      {AccessKind::kOutByte, kBase + 1, 0x03, 1}, {AccessKind::kOutByte, kBase + 1, 0x03, 1},
      {AccessKind::kInByte, kBase + 1, 0xFF, 5},  {AccessKind::kInByte, kBase, 0x1C, 2},
      {AccessKind::kOutWord, kBase, 819, 1},      {AccessKind::kInByte, kBase, 0x1C, 1},
  };
  EXPECT_EQ(std::vector<AccessEntry>(card.log().begin(), card.log().end()), expected);
  // Accesses are counted, not entries: 2 writes + 5 reads + 2 reads + 1 write + 1 read = 11, held
  // in six entries.
  EXPECT_EQ(card.accessCount(), 11u);
  // The listener hears every read on its own, as it happens.
  ASSERT_EQ(heard.size(), 11u);
  EXPECT_EQ(heard[2], (AccessEntry{AccessKind::kInByte, kBase + 1, 0xFF, 1}));
}

TEST(SimulatedCard, LogKeepsTheNewestEntriesWithinItsCapacity) {
  SimulatedCard card(kBase, 3);
  for (std::uint8_t v = 0; v < 5; ++v)
    card.outByte(kBase + 1, v);
  ASSERT_EQ(card.log().size(), 3u);
  // Values 0 to 4 were written and three fit, so 0 and 1 dropped off the front.
  EXPECT_EQ(card.log().front().value, 2);
  EXPECT_EQ(card.log().back().value, 4);
  EXPECT_EQ(card.accessCount(), 5u);

  card.clearLog();
  EXPECT_TRUE(card.log().empty());
  // Neither dropping old entries nor clearing the log lowers the count.
  EXPECT_EQ(card.accessCount(), 5u);
}

TEST(SimulatedCard, PumpFollowsTheDacWordAndControlBits) {
  SimulatedCard card(kBase);
  card.outWord(kBase, 2457);
  card.outByte(kBase + 1, 0x03);
  EXPECT_EQ(card.pump().dacCount, 2457);
  // 2457 counts at 819 a volt is 3.0 V.
  EXPECT_NEAR(card.pump().volts(), 3.0, 0.001);
  EXPECT_TRUE(card.pump().rotating);
  EXPECT_TRUE(card.pump().left);
  EXPECT_EQ(card.controlRegister(), 0x03);

  card.outByte(kBase + 1, 0x02);
  EXPECT_TRUE(card.pump().rotating);
  EXPECT_FALSE(card.pump().left);
  card.outByte(kBase + 1, 0x00);
  EXPECT_FALSE(card.pump().rotating);

  // Ports other than its own two change nothing.
  card.outWord(kBase + 1, 100);
  card.outWord(0x300, 100);
  // Width matters as well as address: a byte at the base is no DAC word, just as the word at base
  // + 1 was no control byte.
  card.outByte(kBase, 0x03);
  card.outByte(0x301, 0x03);
  EXPECT_EQ(card.pump().dacCount, 2457);
  EXPECT_FALSE(card.pump().rotating);
  EXPECT_EQ(card.controlRegister(), 0x00);
}

TEST(SimulatedCard, ValveStepsOncePerRisingEdgeOfItsBit) {
  SimulatedCard card(kBase);
  card.outByte(kBase + 1, 0x04); // valve 1 up
  card.outByte(kBase + 1, 0x04); // still up: no new step
  card.outByte(kBase + 1, 0x0C); // valve 2 rises, valve 1 held
  card.outByte(kBase + 1, 0x00);
  card.outByte(kBase + 1, 0x0C); // both rise together
  card.outByte(0x300, 0x00);
  card.outByte(0x300, 0x0C); // not its port
  // Valve 1 rose at the first and fifth writes, valve 2 at the third and fifth. Positions count
  // from 0, so here they equal the pulses.
  EXPECT_EQ(card.valvePosition(1), 2);
  EXPECT_EQ(card.valvePosition(2), 2);
  EXPECT_EQ(card.valvePulses(1), 2u);
  EXPECT_EQ(card.valvePulses(2), 2u);
}

TEST(SimulatedCard, ValvePositionsWrapAndAreSettable) {
  SimulatedCard card(kBase);
  auto pulse = [&card](std::uint8_t bit, int times) {
    for (int i = 0; i < times; ++i) {
      card.outByte(kBase + 1, bit);
      // The bit must fall again, or the next write would be no rising edge and the valve would
      // stay.
      card.outByte(kBase + 1, 0);
    }
  };
  pulse(0x04, SimulatedCard::kDefaultValvePositions);
  EXPECT_EQ(card.valvePosition(1), 0);
  EXPECT_EQ(card.valvePulses(1), 10u);

  pulse(0x08, 5);
  card.setValvePositions(2, 3); // position 5 folds into the new count
  // 5 mod 3 = 2, the last of three positions, so the next pulse wraps to 0.
  EXPECT_EQ(card.valvePosition(2), 2);
  pulse(0x08, 1);
  EXPECT_EQ(card.valvePosition(2), 0);

  card.setValvePositions(1, 1);
  pulse(0x04, 3);
  EXPECT_EQ(card.valvePosition(1), 0);

  // Out-of-range counts are held to 1..99; unknown valves are ignored.
  card.setValvePositions(1, 140);
  pulse(0x04, 100);
  // 140 is held to 99, so 100 pulses from 0 go once round and end at 1.
  EXPECT_EQ(card.valvePosition(1), 1);

  // Where a valve truly stands may be set (a missed step), within its positions.
  card.setValvePosition(1, 42);
  EXPECT_EQ(card.valvePosition(1), 42);
  card.setValvePosition(1, 120);
  // 99 positions are numbered 0 to 98, so 120 is held to 98.
  EXPECT_EQ(card.valvePosition(1), 98);
  card.setValvePositions(3, 5);
  EXPECT_EQ(card.valvePosition(3), 0);
  EXPECT_EQ(card.valvePulses(0), 0u);
}

} // namespace
} // namespace tavelor
