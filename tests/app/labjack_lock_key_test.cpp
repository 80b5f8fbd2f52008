// A LabJack's card lock is keyed by the address it resolves to, so that two spellings of one
// device are one lock.  Loopback names only: nothing here asks a name server.
#include <gtest/gtest.h>

#include <string>

#include "app/labjack_lock_key.h"

namespace tavelor {
namespace {

TEST(LabJackLockKey, SpellingsOfOneDeviceAreOneKey) {
  const struct {
    const char *host;
    std::uint16_t port;
    const char *key;
  } cases[] = {
      {"127.0.0.1", 502, "127.0.0.1:502"}, {"localhost", 502, "127.0.0.1:502"},
      {"127.1", 502, "127.0.0.1:502"},     {"localhost", 5020, "127.0.0.1:5020"},
      {"::1", 502, "[::1]:502"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(labjackLockKey({c.host, c.port}), c.key) << c.host << ":" << c.port;
}

} // namespace
} // namespace tavelor
