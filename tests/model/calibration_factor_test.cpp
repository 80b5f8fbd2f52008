#include "model/calibration_factor.h"

#include <gtest/gtest.h>

#include "model/number_text.h"

namespace tavelor {
namespace {

Real6 real(const char *text) { return textToReal(text).value; }

TEST(CalibrationFactor, ShownWithFourDecimalsAndCutAtTwentyCharacters) {
  EXPECT_EQ(factorText(Real6::fromInt(1)).text, "1.0000");
  EXPECT_FALSE(factorText(Real6::fromInt(1)).cut);
  EXPECT_EQ(factorText(real("0.00004")).text, "0.0000");
  const FactorText big = factorText(real("1E20"));
  EXPECT_EQ(big.text.size(), 20u);
  EXPECT_TRUE(big.cut);
}

TEST(CalibrationFactor, OnlyATextAbove0ReplacesTheFactor) {
  struct Case {
    const char *factor;
    const char *typed; // nullptr: left as shown
    const char *expected;
  };
  const Case cases[] = {
      {"1.23456", nullptr, "1.2346"},  // the shown rounding is taken back
      {"0.00004", nullptr, "0.00004"}, // shows 0.0000, which is no factor
      {"1", "20", "20"},
      {"1", "0", "1"},
      {"1", "-2", "1"},
      {"1", "abc", "1"},
      {"1", "", "1"},
      {"1", "5 ", "1"},          // a trailing blank is no number
      {"1E20", nullptr, "1E20"}, // cut before its point: kept
      {"1E20", "7", "7"},
  };
  for (const Case &c : cases) {
    const Real6 factor = real(c.factor);
    const FactorText shown = factorText(factor);
    const std::string typed = c.typed ? c.typed : shown.text;
    EXPECT_EQ(takeFactor(factor, shown, typed), real(c.expected))
        << c.factor << " / " << (c.typed ? c.typed : "(as shown)");
  }
}

} // namespace
} // namespace tavelor
