// The observed ports pass every access on to the card behind them unchanged and tell each one,
// with the value the card answered; the trace on them folds a pulse's reads into one line.
#include "card/observed_port_io.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "card/access_trace.h"
#include "card/interface_card.h"
#include "sim/simulated_card.h"

namespace tavelor {
namespace {

constexpr std::uint16_t kBase = 0x23A;

TEST(ObservedPortIo, TheCardBehindGetsEveryAccessAndTheListenerHearsItAsAnswered) {
  SimulatedCard behind(kBase);
  ObservedPortIo ports(behind);
  std::vector<AccessEntry> heard;
  ports.setListener([&heard](const AccessEntry &e) { heard.push_back(e); });
  InterfaceCard card{ports, kBase};
  EXPECT_TRUE(probeInterface(ports, kBase));  // answered 0x1C
  EXPECT_FALSE(probeInterface(ports, 0x300)); // nobody there: 0xFF
  card.pulseValves(true, false);

  // The card behind sees exactly what it would see without the ports between.
  SimulatedCard direct(kBase);
  InterfaceCard directCard{direct, kBase};
  static_cast<void>(probeInterface(direct, kBase));
  static_cast<void>(probeInterface(direct, 0x300));
  directCard.pulseValves(true, false);
  EXPECT_EQ(behind.log(), direct.log());
  EXPECT_EQ(behind.valvePulses(1), 1u);

  // Read by read, each with the card's answer.
  ASSERT_EQ(heard.size(), 2u + 1003u);
  EXPECT_EQ(heard[0], (AccessEntry{AccessKind::kInByte, kBase, 0x1C, 1}));
  EXPECT_EQ(heard[1], (AccessEntry{AccessKind::kInByte, 0x300, 0xFF, 1}));
  EXPECT_EQ(heard[3], (AccessEntry{AccessKind::kInByte, kBase + 1, 0xFF, 1}));
  EXPECT_EQ(heard.back(), (AccessEntry{AccessKind::kOutByte, kBase + 1, 0x00, 1}));

  // Without a listener the accesses still reach the card.
  ports.setListener({});
  ports.outWord(kBase, 819);
  EXPECT_EQ(behind.pump().dacCount, 819);
  EXPECT_EQ(heard.size(), 2u + 1003u);
}

TEST(ObservedPortIo, ATraceOnThePortsWritesAPulseAsThreeLines) {
  SimulatedCard behind(kBase);
  ObservedPortIo ports(behind);
  std::FILE *tmp = std::tmpfile();
  ASSERT_NE(tmp, nullptr);
  AccessTrace trace(tmp, AccessTrace::Clock::now());
  ports.setListener([&trace](const AccessEntry &e) { trace.record(e); });
  InterfaceCard{ports, kBase}.pulseValves(false, true);
  trace.flush();

  std::rewind(tmp);
  std::vector<std::string> kinds;
  char line[128];
  while (std::fgets(line, sizeof line, tmp)) {
    const std::string text(line);
    kinds.push_back(text.substr(text.find(' ') + 1)); // without the time
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"outb 0x023B 0x08\n", "inb 0x023B 0xFF x1001\n",
                                             "outb 0x023B 0x00\n"}));
}

} // namespace
} // namespace tavelor
