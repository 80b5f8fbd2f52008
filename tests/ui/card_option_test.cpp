// The card options of `tavelor`.
#include "app/card_option.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavelor {
namespace {

// The key is host and port joined by a colon, with port 502 where the argument names none:
// "labjack:t4" gives "t4:502". An IPv6 host comes out in brackets even when it was typed bare, as
// its own colons would otherwise run into the port's. The value may follow "=" or be the next
// argument, and the two options come in either order.
TEST(CardOption, ChoosesTheLabJackByHostAndPort) {
  struct Case {
    std::vector<std::string> args;
    std::string key; // empty: the I/O ports
  };
  for (const Case &c : std::vector<Case>{
           {{}, ""},
           {{"--card", "labjack:192.168.1.20"}, "192.168.1.20:502"},
           {{"--card=labjack:t7.lab.example:5020"}, "t7.lab.example:5020"},
           {{"--card", "labjack:[fe80::1]:503"}, "[fe80::1]:503"},
           {{"--card", "labjack:fe80::1"}, "[fe80::1]:502"},
           {{"--card-lines", "EIO0,EIO1,EIO2,EIO3", "--card", "labjack:t4"}, "t4:502"}}) {
    const CardOptionResult result = parseCardOptions(c.args);
    ASSERT_TRUE(result.option) << c.key << ": " << result.error;
    EXPECT_EQ(result.option->labjack ? result.option->labjack->lockKey() : "", c.key);
  }
  // FIO numbers map straight to DIO numbers and CIO starts at 16, so CIO1 is 17. The order given
  // is the order kept.
  const CardOptionResult lines =
      parseCardOptions({"--card", "labjack:t7", "--card-lines=FIO4,FIO5,CIO0,CIO1"});
  ASSERT_TRUE(lines.option);
  EXPECT_EQ(lines.option->lines->dio, (std::array<int, 4>{4, 5, 16, 17}));
  EXPECT_FALSE(parseCardOptions({"--card", "labjack:t7"}).option->lines);
}

// Each refusal gives no option together with a message. Port 0 and 65536 fall just outside 1 to
// 65535, and digits must run to the end of the port. Lines need a LabJack to belong to, and no
// line may serve twice.
TEST(CardOption, RefusesWhatItCannotUse) {
  for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
           {"--card"},
           {"--card", "labjack:"},
           {"--card", "labjack:host:"},
           {"--card", "labjack:host:0"},
           {"--card", "labjack:host:65536"},
           {"--card", "labjack:host:50x"},
           {"--card", "labjack:[::1"},
           {"--card", "labjack:[::1]x"},
           {"--card", "xld48"},
           {"--card", "labjack:a", "--card", "labjack:b"},
           {"--card-lines", "FIO0,FIO1,FIO2,FIO3"},
           {"--card", "labjack:t7", "--card-lines", "FIO0,FIO0,FIO2,FIO3"},
           {"--verbose"}}) {
    const CardOptionResult result = parseCardOptions(args);
    EXPECT_FALSE(result.option) << args.back();
    EXPECT_FALSE(result.error.empty()) << args.back();
  }
}

} // namespace
} // namespace tavelor
