/*
 * Checks the functions that turn card state into LabJack register contents, with no device or
 * connection involved. Values of 32 bits travel as two 16-bit words, high word first. The
 * functions for lines and watchdog compare a present state with the wanted one and return only the
 * writes that lead from one to the other. The watchdog tests use this to verify themselves: they
 * apply the returned writes to the block, ask again and expect nothing more.
 */
#include "card/labjack_registers.h"
#include "card/labjack_watchdog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavelor::labjack {
namespace {

using W = RegisterWrite;

// A count stands for count * 5 / 4095 volts as a 32-bit float: 819 is 1 V, 0x3F800000, and 4095 is
// 5 V, 0x40A00000.
TEST(LabJackRegisters, DacWordsAreVoltsHighWordFirst) {
  struct Case {
    std::uint16_t count;
    Words words;
  };
  // 1 and 2048 have a low word of their own, so a swapped order cannot pass.
  for (const Case c :
       {Case{0, {0, 0}}, Case{1, {0x3AA0, 0x0A01}}, Case{819, {0x3F80, 0}}, Case{1638, {0x4000, 0}},
        Case{2048, {0x4020, 0x0A01}}, Case{2457, {0x4040, 0}}, Case{4095, {0x40A0, 0}}}) {
    EXPECT_EQ(dacWrite(c.count), (W{1000, {c.words[0], c.words[1]}})) << c.count;
    // Decoding the words has to give back exactly the same float, not just a close one.
    EXPECT_EQ(wordsFloat32(c.words), dacVolts(c.count));
  }
  EXPECT_EQ(uint32Words(0x00112233), (Words{0x0011, 0x2233}));
}

// The product number is a float: 0x40E0 is the high word of 7.0, 0x4080 of 4.0 and 0x4100 of 8.0.
// A swap in either pair of words fails, so a wrong word order is never taken for a known device.
TEST(LabJackRegisters, ProbeAnswersForT7AndT4Only) {
  const Words test{0x0011, 0x2233};
  struct Case {
    const char *what;
    Words test, product;
    std::uint8_t answer;
  };
  for (const Case &c : {Case{"T7", test, {0x40E0, 0}, 0x1C}, Case{"T4", test, {0x4080, 0}, 0x1C},
                        Case{"T8", test, {0x4100, 0}, 0xFF},
                        Case{"TEST words swapped", {0x2233, 0x0011}, {0x40E0, 0}, 0xFF},
                        Case{"product words swapped", test, {0, 0x40E0}, 0xFF},
                        Case{"nothing", {0, 0}, {0, 0}, 0xFF}})
    EXPECT_EQ(probeAnswer(c.test, c.product), c.answer) << c.what;
}

// The name groups share one numbering: FIO starts at 0, EIO at 8, CIO at 16 and MIO at 20, so CIO3
// is 19. Case is ignored, but there must be exactly four different lines, and a number with a
// leading zero is rejected.
TEST(LabJackRegisters, LineNames) {
  struct Case {
    const char *text;
    std::optional<std::array<int, 4>> dio;
  };
  for (const Case &c :
       std::vector<Case>{{"FIO0,FIO1,FIO2,FIO3", {{0, 1, 2, 3}}},
                         {"fio4,Fio5,EIO0,CIO3", {{4, 5, 8, 19}}},
                         {"MIO2,DIO22,EIO7,FIO7", std::nullopt}, // DIO22 is MIO2 again
                         {"MIO0,DIO21,EIO7,FIO7", {{20, 21, 15, 7}}},
                         {"FIO8,FIO1,FIO2,FIO3", std::nullopt},
                         {"MIO3,FIO1,FIO2,FIO3", std::nullopt},
                         {"FIO01,FIO1,FIO2,FIO3", std::nullopt},
                         {"FIO0,FIO1,FIO2", std::nullopt},
                         {"FIO0,FIO1,FIO2,FIO3,FIO4", std::nullopt},
                         {"FIO0,,FIO2,FIO3", std::nullopt},
                         {"AIN0,FIO1,FIO2,FIO3", std::nullopt},
                         {"", std::nullopt}}) {
    std::string error;
    const std::optional<Lines> lines = parseLines(c.text, &error);
    // Asserted so that both optionals are known to hold a value before they are dereferenced
    // below.
    ASSERT_EQ(lines.has_value(), c.dio.has_value()) << c.text;
    if (lines)
      EXPECT_EQ(lines->dio, *c.dio) << c.text;
    else
      EXPECT_FALSE(error.empty()) << c.text;
  }
  EXPECT_EQ(lineName(19), "CIO3");
  EXPECT_EQ(defaultLines(7).dio, (std::array<int, 4>{0, 1, 2, 3}));
  EXPECT_EQ(defaultLines(4).dio, (std::array<int, 4>{4, 5, 6, 7}));
}

// Bit n of the control byte drives the nth line, whose register is 2000 plus its DIO number. On a
// T4, going from 0x02 to 0x0A changes bit 3, which is DIO7, so 2007 is written. An unchanged line
// between two changed ones is sent along with its present value to keep a single request. DIO5 and
// DIO7 stay apart because DIO6 is not one of the lines.
TEST(LabJackRegisters, LineWritesSendOnlyChangesNeighboursInOneRequest) {
  const Lines t7 = defaultLines(7);
  const Lines t4 = defaultLines(4);
  const Lines scattered{{0, 1, 5, 7}};
  const Lines reversed{{3, 2, 1, 0}};
  struct Case {
    const char *what;
    Lines lines;
    std::uint8_t from, to;
    std::vector<W> writes;
  };
  for (const Case &c :
       std::vector<Case>{{"no change", t7, 0x03, 0x03, {}},
                         {"rotate left", t7, 0x00, 0x03, {{2000, {1, 1}}}},
                         {"valve 1 up", t7, 0x03, 0x07, {{2002, {1}}}},
                         {"both valves up", t7, 0x03, 0x0F, {{2002, {1, 1}}}},
                         {"both valves down", t7, 0x0F, 0x03, {{2002, {0, 0}}}},
                         {"across an unchanged line", t7, 0x00, 0x05, {{2000, {1, 0, 1}}}},
                         {"T4 lines", t4, 0x02, 0x0A, {{2007, {1}}}},
                         {"apart", scattered, 0x03, 0x0F, {{2005, {1}}, {2007, {1}}}},
                         {"reversed", reversed, 0x00, 0x0C, {{2000, {1, 1}}}},
                         {"reversed direction", reversed, 0x00, 0x01, {{2003, {1}}}}})
    EXPECT_EQ(lineWrites(c.from, c.to, c.lines), c.writes) << c.what;
  // Takes no earlier state and writes all four lines, since nothing is known about them after a
  // connect.
  EXPECT_EQ(linesLow(t7), (std::vector<W>{{2000, {0, 0, 0, 0}}}));
  EXPECT_EQ(linesLow(scattered), (std::vector<W>{{2000, {0, 0}}, {2005, {0}}, {2007, {0}}}));
}

// Plays the writes into a copy of the block, as the device would: address 61604 lands at index 4.
// The caller's block stays unchanged.
WatchdogBlock applied(WatchdogBlock block, const std::vector<W> &writes) {
  for (const W &w : writes)
    for (std::size_t i = 0; i < w.values.size(); ++i)
      block[static_cast<std::size_t>(w.address - kWatchdogFirst) + i] = w.values[i];
  return block;
}

// The enable comes last, so the watchdog never runs with half of its settings. Settings whose
// wanted value is already 0 are not written.
TEST(LabJackWatchdog, FactorySettingsGetTimeoutAndSafeOutputsThenEnable) {
  const WatchdogBlock factory{};
  const std::vector<W> writes = watchdogWrites(factory, defaultLines(7));
  EXPECT_EQ(writes, (std::vector<W>{{61604, {0, 2}},
                                    {61630, {0, 1}},
                                    {61634, {0, 0x000F}},
                                    {61640, {0, 1}},
                                    {61600, {0, 1}}}));
  EXPECT_TRUE(watchdogWrites(applied(factory, writes), defaultLines(7)).empty());
}

// Index n is register 61600 + n, and the low word of each setting has the odd index. The link owns
// only the four bits of its lines: 0x00F5 becomes 0x00F0 and 0xFFFF becomes 0xFFF0. Settings that
// are already right, such as the directions at 61634, get no write.
TEST(LabJackWatchdog, AnEnabledWatchdogIsDisabledWhileItChanges) {
  WatchdogBlock block{};
  block[1] = 1;                           // enabled
  block[5] = 60;                          // 60 s
  block[11] = 1;                          // strict
  block[31] = 1;                          // lines on timeout
  block[33] = 0x00F5;                     // FIO0 and FIO2 high on timeout, FIO4-7 too
  block[35] = 0x000F;                     // outputs
  block[36] = 0x007F, block[37] = 0xFFFF; // every line inhibited
  block[41] = 1;
  block[42] = 0x4040; // 3 V on timeout
  const std::vector<W> writes = watchdogWrites(block, defaultLines(7));
  // Disabling comes first, so that the watchdog cannot fire on a mixture of old and new settings.
  EXPECT_EQ(writes, (std::vector<W>{{61600, {0, 0}},
                                    {61604, {0, 2}},
                                    {61610, {0, 0}},
                                    {61632, {0, 0x00F0}}, // only the four lines change
                                    {61636, {0x007F, 0xFFF0}},
                                    {61642, {0, 0}},
                                    {61600, {0, 1}}}));
  EXPECT_TRUE(watchdogWrites(applied(block, writes), defaultLines(7)).empty());
}

} // namespace
} // namespace tavelor::labjack
