/*
 * Tests the arithmetic, conversions and ordering of the six-byte real type, first on hand-picked
 * bytes and then against exact rational results. The fixed cases pin down the stored form, zeros,
 * overflow, underflow and half-way rounding. The random ones draw operands from real6_oracle.h,
 * compute the exact result there and round it once, so value and status must both match. Most
 * results are compared as hex text, because == treats zeros with different bytes as equal.
 */
#include "model/real6.h"

#include <gtest/gtest.h>

#include <boost/multiprecision/cpp_int.hpp>

#include <climits>
#include <cmath>
#include <random>

#include "real6_oracle.h"

namespace tavelor {
namespace {

using test::nearestReal6;
using test::Rational;
using test::toRational;

// Arguments are in stored order: the exponent byte, then the fraction from its lowest byte to its
// highest, with the sign in the top bit of b5. For a nonzero e the magnitude is 1.fraction * 2^(e
// - 129), and b1 = 1 stands for one last place.
Real6 bytes(std::uint8_t e, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4,
            std::uint8_t b5) {
  return Real6::fromBytes({e, b1, b2, b3, b4, b5});
}

TEST(Real6, StoredFormOfKnownValues) {
  // 100 is 1.5625 * 2^6: the exponent byte is 129 + 6 = 0x87, and .5625 * 128 = 72 = 0x48 is the
  // top fraction byte.
  const struct {
    double value;
    const char *hex;
  } cases[] = {
      {1.0, "81 00 00 00 00 00"},   {1.5, "81 00 00 00 00 40"},      {-1.0, "81 00 00 00 00 80"},
      {100.0, "87 00 00 00 00 48"}, {0.1, "7D CD CC CC CC 4C"},      {0.0, "00 00 00 00 00 00"},
      {-0.0, "00 00 00 00 00 00"},  {0.001221, "77 07 23 F6 09 20"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(Real6::fromDouble(c.value).hex(), c.hex) << c.value;
  }
  EXPECT_EQ((Real6::fromInt(1) / Real6::fromInt(10)).hex(), "7D CD CC CC CC 4C");
  EXPECT_EQ(Real6::fromInt(100).hex(), "87 00 00 00 00 48");
  EXPECT_EQ(kReal6One, Real6::fromInt(1));
}

TEST(Real6, EveryZeroIsTheSameAndIsWrittenAsZeroBytes) {
  // Exponent byte 0 makes this a zero whatever follows; 0x9A even has the sign bit set, and still
  // isNegative() must be false.
  const Real6 dirtyZero = bytes(0, 0x12, 0x34, 0x56, 0x78, 0x9A);
  const Real6 one = Real6::fromInt(1);
  EXPECT_TRUE(dirtyZero.isZero());
  EXPECT_FALSE(dirtyZero.isNegative());
  EXPECT_EQ(dirtyZero, Real6{});
  EXPECT_EQ(dirtyZero.toDouble(), 0.0);
  EXPECT_EQ((-dirtyZero).hex(), "00 00 00 00 00 00");
  EXPECT_EQ((dirtyZero + dirtyZero).hex(), "00 00 00 00 00 00");
  EXPECT_EQ((dirtyZero * one).hex(), "00 00 00 00 00 00");
  EXPECT_EQ((dirtyZero / one).hex(), "00 00 00 00 00 00");
  EXPECT_EQ((one - one).hex(), "00 00 00 00 00 00");
  EXPECT_EQ(((-one) + one).hex(), "00 00 00 00 00 00");
  EXPECT_EQ((one + dirtyZero).hex(), one.hex());
  EXPECT_EQ((dirtyZero - one).hex(), (-one).hex());
}

TEST(Real6, DivisionByZeroGivesZeroAndIsFlagged) {
  for (const Real6 a : {Real6::fromInt(7), Real6::fromInt(-7), Real6{}}) {
    // The divisor is a zero with other bytes set, so a test for six zero bytes would miss it. The
    // list of dividends includes zero: 0 / 0 is flagged as well.
    const Real6Result r = checkedDiv(a, bytes(0, 1, 2, 3, 4, 5));
    EXPECT_EQ(r.status, Real6Status::kDivisionByZero);
    EXPECT_EQ(r.value.hex(), "00 00 00 00 00 00");
  }
}

TEST(Real6, OverflowSaturatesWithTheResultSign) {
  const Real6 largest = bytes(0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F);
  const Real6 two = Real6::fromInt(2);
  Real6Result r = checkedMul(largest, -two);
  EXPECT_EQ(r.status, Real6Status::kOverflow);
  // The largest magnitude with the sign bit set, since the factor is negative.
  EXPECT_EQ(r.value.hex(), "FF FF FF FF FF FF");
  r = checkedAdd(largest, largest);
  EXPECT_EQ(r.status, Real6Status::kOverflow);
  EXPECT_EQ(r.value, largest);
  r = checkedDiv(largest, Real6::fromDouble(0.5));
  EXPECT_EQ(r.status, Real6Status::kOverflow);
  // Half of the last place of the largest value rounds up, beyond the range.
  r = checkedAdd(largest, bytes(0xFF - 40, 0, 0, 0, 0, 0));
  EXPECT_EQ(r.status, Real6Status::kOverflow);
  // The last place of the largest value is 2^87. Exponent byte 0xFF - 40 above stands for 2^86,
  // half of it; this one is 2^85, a quarter, and rounds back down.
  r = checkedAdd(largest, bytes(0xFF - 41, 0, 0, 0, 0, 0));
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.value, largest);
}

TEST(Real6, ResultsBelowTheSmallestBecomeZero) {
  const Real6 smallest = bytes(1, 0, 0, 0, 0, 0);
  const Real6 half = Real6::fromDouble(0.5);
  Real6Result r = checkedMul(smallest, half);
  // The product would be 2^-129. Falling below the range is not reported: the status stays ok and
  // only the value shows it.
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.value.hex(), "00 00 00 00 00 00");
  // Exactly representable in 40 bits, but below the smallest: zero.
  const Real6 almostOne = bytes(0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F); // 1 - 2^-40
  EXPECT_EQ((smallest * almostOne).hex(), "00 00 00 00 00 00");
  // One binade higher the same factor gives 2^-127 - 2^-167, which is above the smallest value
  // 2^-128 and is kept exactly.
  EXPECT_EQ((bytes(2, 0, 0, 0, 0, 0) * almostOne), bytes(1, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F));
  // Just below the smallest, but rounding to 40 bits first lifts it to the smallest:
  // (1 + 2^-39)(1 - 2^-39) 2^-128.
  EXPECT_EQ(bytes(1, 1, 0, 0, 0, 0) * bytes(0x80, 0xFE, 0xFF, 0xFF, 0xFF, 0x7F), smallest);
  // 1 - 2^-41 lies half-way between 1 - 2^-40 and 1.
  EXPECT_EQ(kReal6One - bytes(0x81 - 41, 0, 0, 0, 0, 0), kReal6One);
  EXPECT_EQ((-smallest) / Real6::fromInt(3), Real6{});
}

TEST(Real6, FromIntIsExact) {
  std::mt19937_64 rng(7);
  std::vector<std::int32_t> values = {INT32_MIN, INT32_MIN + 1, INT32_MAX, INT32_MAX - 1, 0, 1,
                                      -1,        (1 << 30) + 1};
  for (int i = 0; i < 1000; ++i) {
    values.push_back(static_cast<std::int32_t>(rng()));
  }
  for (const std::int32_t v : values) {
    const Real6 r = Real6::fromInt(v);
    EXPECT_EQ(r.toDouble(), static_cast<double>(v)) << v;
    EXPECT_EQ(toRational(r), Rational(v)) << v;
  }
  // 2^31 has exponent byte 129 + 31 = 0xA0 and an empty fraction; 0x80 is only the sign.
  EXPECT_EQ(Real6::fromInt(INT32_MIN).hex(), "A0 00 00 00 00 80");
}

TEST(Real6, FromDoubleRoundsHalvesAwayFromZeroAndToDoubleIsExact) {
  const double ulpOfOne = std::ldexp(1.0, -39);
  EXPECT_EQ(Real6::fromDouble(1 + ulpOfOne / 2).toDouble(), 1 + ulpOfOne);
  EXPECT_EQ(Real6::fromDouble(-(1 + ulpOfOne / 2)).toDouble(), -(1 + ulpOfOne));
  // ulpOfOne / 8192 is 2^-52, the spacing of doubles just above 1, so this is the last double
  // below the half-way point.
  EXPECT_EQ(Real6::fromDouble(1 + ulpOfOne / 2 - ulpOfOne / 8192).toDouble(), 1.0);
  EXPECT_EQ(Real6::fromDouble(1e300).hex(), "FF FF FF FF FF 7F");
  EXPECT_EQ(Real6::fromDouble(-1e300).hex(), "FF FF FF FF FF FF");
  EXPECT_EQ(Real6::fromDouble(1e-300).hex(), "00 00 00 00 00 00");
  EXPECT_EQ(Real6::fromDouble(std::nan("")).hex(), "00 00 00 00 00 00");

  std::mt19937_64 rng(11);
  for (int i = 0; i < 2000; ++i) {
    const Real6 r = test::randomReal(rng);
    // randomReal also draws zeros whose other bytes are set; those would come back as six zero
    // bytes and fail the comparison.
    if (!r.isZero()) {
      EXPECT_EQ(Real6::fromDouble(r.toDouble()).bytes(), r.bytes()) << r.hex();
    }
  }
}

TEST(Real6, HalfwayResultsRoundAwayFromZero) {
  const Real6 one = kReal6One;
  const Real6 halfUlp = bytes(0x81 - 40, 0, 0, 0, 0, 0); // 2^-40
  EXPECT_EQ((one + halfUlp).hex(), "81 01 00 00 00 00");
  EXPECT_EQ(((-one) - halfUlp).hex(), "81 01 00 00 00 80");
  // An odd significand times 1.5 lands exactly half-way when the product has 41 bits.
  const Real6 odd = bytes(0x81, 0x01, 0, 0, 0, 0); // 1 + 2^-39
  // (1 + 2^-39) * 1.5 is 1.5 plus one and a half last places, which rounds away from zero to two:
  // b1 becomes 02.
  EXPECT_EQ((odd * Real6::fromDouble(1.5)).hex(), "81 02 00 00 00 40");
  EXPECT_EQ((odd * Real6::fromDouble(-1.5)).hex(), "81 02 00 00 00 C0");
}

// Every operation against the exact rational result, rounded by the oracle.
class Real6Oracle : public ::testing::TestWithParam<int> {};

TEST_P(Real6Oracle, OperationsGiveTheNearestReal6) {
  const int op = GetParam();
  std::mt19937_64 rng(1000 + static_cast<unsigned>(op));
  // The ASSERTs return from this lambda only. The loops below therefore ask HasFatalFailure()
  // after a call, or they would go on through the remaining operands.
  const auto check = [op](Real6 a, Real6 b) {
    Real6Result got;
    Rational exact;
    switch (op) {
    case 0:
      got = checkedAdd(a, b);
      exact = toRational(a) + toRational(b);
      break;
    case 1:
      got = checkedSub(a, b);
      exact = toRational(a) - toRational(b);
      break;
    case 2:
      got = checkedMul(a, b);
      exact = toRational(a) * toRational(b);
      break;
    default:
      // The exact quotient does not exist here, and the rational type could not compute it.
      if (b.isZero()) {
        return;
      }
      got = checkedDiv(a, b);
      exact = toRational(a) / toRational(b);
      break;
    }
    const Real6Result want = nearestReal6(exact);
    ASSERT_EQ(got.value.hex(), want.value.hex()) << a.hex() << " op" << op << " " << b.hex();
    ASSERT_EQ(got.status, want.status) << a.hex() << " op" << op << " " << b.hex();
  };
  for (int i = 0; i < 20000; ++i) {
    const Real6 a = test::randomReal(rng);
    const Real6 b = test::partnerOf(a, rng);
    check(a, b);
    if (::testing::Test::HasFatalFailure()) {
      return;
    }
  }
  // Operands whose exact result lies on or next to a half-way point.
  for (int i = 0; i < 4000; ++i) {
    const Real6 a = test::randomReal(rng);
    // Multiplication needs a factor whose product has 41 or 42 significant bits to land near a
    // tie; the other operations, division included, take an operand around half a last place of a.
    check(a, op == 2 ? test::tieFactorOf(a, rng) : test::halfUlpPartnerOf(a, rng));
    if (::testing::Test::HasFatalFailure()) {
      return;
    }
  }
}

// The numbers select the cases of the switch: add, subtract, multiply, and divide as its default.
// A further operation needs its own case there, or it would be tested as a division.
INSTANTIATE_TEST_SUITE_P(AddSubMulDiv, Real6Oracle, ::testing::Values(0, 1, 2, 3));

TEST(Real6, ComparisonIsExact) {
  std::mt19937_64 rng(5);
  for (int i = 0; i < 20000; ++i) {
    const Real6 a = test::randomReal(rng);
    const Real6 b = test::partnerOf(a, rng);
    const std::strong_ordering want = test::exactOrder(toRational(a), toRational(b));
    ASSERT_EQ(a <=> b, want) << a.hex() << " " << b.hex();
    // == is held to the same exact order as <=>, so the two must agree, also for zeros with
    // different bytes, which toRational turns into 0.
    ASSERT_EQ(a == b, want == 0) << a.hex() << " " << b.hex();
  }
}

} // namespace
} // namespace tavelor
