#include "model/origin_names.h"

#include <gtest/gtest.h>

#include <pwd.h>

namespace tavelor {
namespace {

// An account is named by its login name; one the user database does not know by its number,
// marked so that it cannot pass for an account named by digits.
TEST(OriginNames, NameTheAccountOrItsNumber) {
  uid_t unnamed = 4711;
  while (::getpwuid(unnamed) != nullptr)
    ++unnamed;
  const std::string number = std::to_string(unnamed);
  EXPECT_EQ(keyboardOrigin(0), "keyboard:root");
  EXPECT_EQ(socketOrigin(0), "socket:root");
  EXPECT_EQ(accountName(unnamed), std::nullopt);
  EXPECT_EQ(socketOrigin(unnamed), "socket:uid:" + number);
  EXPECT_EQ(keyboardOrigin(unnamed), "keyboard:uid:" + number);
}

} // namespace
} // namespace tavelor
