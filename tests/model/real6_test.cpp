#include "model/real6.h"

#include <gtest/gtest.h>

namespace tavelor {
namespace {

TEST(Real6, StoredFormOfKnownValues) {
  EXPECT_EQ(Real6::fromInt(1).hex(), "81 00 00 00 00 00");
  EXPECT_EQ(Real6::fromDouble(1.5).hex(), "81 00 00 00 00 40");
  EXPECT_EQ(Real6::fromInt(-1).hex(), "81 00 00 00 00 80");
  EXPECT_EQ(Real6::fromInt(100).hex(), "87 00 00 00 00 48");
  EXPECT_EQ((Real6::fromInt(1) / Real6::fromInt(10)).hex(), "7D CD CC CC CC 4C");
  EXPECT_EQ(Real6::fromInt(0).hex(), "00 00 00 00 00 00");
}

} // namespace
} // namespace tavelor
