/*
 * Checks the conversions between text and numbers in both directions, mostly with tables of texts,
 * expected values and error positions. Expected reals are not computed in floating point: the
 * decimal text becomes an exact rational, and the reference in real6_oracle.h rounds that to the
 * nearest Real6. Random texts with fixed seeds widen the tables, and a round trip ties reading and
 * writing together. An error position is 0 for success and otherwise counts characters from 1.
 */
#include "model/number_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>

#include "real6_oracle.h"

namespace tavelor {
namespace {

using test::Integer;
using test::nearestReal6;
using test::Rational;

// Works in integers, so nothing is rounded: -2 gives the fraction 1/100, not a binary
// approximation of 0.01.
Rational powerOfTen(int d) {
  Integer p = 1;
  for (int i = 0; i < (d < 0 ? -d : d); ++i) {
    p *= 10;
  }
  return d < 0 ? Rational(Integer(1), p) : Rational(p);
}

// Exact value of a plain decimal text ("-12.5", "3e4" style, no "$").
Rational exactDecimal(const std::string &text) {
  // The digits are gathered as one integer and the point only lowers the exponent: "-12.5" gives
  // 125, exponent -1 and the negative flag. Other characters, such as leading blanks or "+", are
  // skipped without an error, so the text must already be well formed.
  Integer digits = 0;
  int decimalExponent = 0;
  bool negative = false;
  bool afterPoint = false;
  std::size_t i = 0;
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    const char c = text[i];
    if (c == '-') {
      negative = true;
    } else if (c == '.') {
      afterPoint = true;
    } else if (c >= '0' && c <= '9') {
      digits = digits * 10 + (c - '0');
      decimalExponent -= afterPoint ? 1 : 0;
    }
  }
  if (i < text.size()) {
    // stoi throws when no number follows the "E", so forms such as "1E" must not be passed here.
    decimalExponent += std::stoi(text.substr(i + 1));
  }
  const Rational v = Rational(digits) * powerOfTen(decimalExponent);
  return negative ? Rational(-v) : v;
}

// Drops the oracle's status, so a decimal beyond the range would give the largest value here, not
// an error.
Real6 nearest(const std::string &decimal) { return nearestReal6(exactDecimal(decimal)).value; }

struct RealCase {
  // A std::string rather than a char pointer, because one text has a zero byte in the middle and
  // others are built from repeated zeros.
  std::string text;
  const char *value; // decimal; the expected result is the Real6 nearest to it
  // When the text ends too early the position is one past its end: "" gives 1 and three blanks
  // give 4.
  int errorPos;
};

// Compares the six bytes through hex(), so a difference in the last bit or in the form of a zero
// is seen. Failing texts are listed with the value "0".
void expectReal(const RealConversion &got, const RealCase &c) {
  EXPECT_EQ(got.errorPos, c.errorPos) << '"' << c.text << '"';
  EXPECT_EQ(got.value.hex(), nearest(c.value).hex()) << '"' << c.text << '"';
}

TEST(TextToReal, ZeroTerminatedTexts) {
  // In "1E99999999999" the first nine nines of the exponent still fit 32 bits and the tenth does
  // not; it is character 12, hence that position. Where the number itself is too large, as in
  // "2E38", the position is one past the end, here 5.
  const RealCase cases[] = {
      {" 2", "2", 0},
      {"  -12.75", "-12.75", 0},
      {"+3", "3", 0},
      {"5.", "5", 0},
      {".5", "0.5", 0},
      {".", "0", 0},
      {"-.", "0", 0},
      {".E2", "0", 0},
      {"1E2", "100", 0},
      {"1e-2", "0.01", 0},
      {"1E+2", "100", 0},
      {"1E", "1", 0},
      {"1E+", "1", 0},
      {"1e-$", "1", 0},
      {"1E$10", "1e16", 0},
      {"25E-1", "2.5", 0},
      {"1E63", "0", 5},  // a power beyond 10^38
      {"2E38", "0", 5},  // overflow
      {"1E-63", "0", 0}, // below the smallest: zero, not an error
      {"1E64", "0", 5},
      {"1E-64", "0", 6},
      {"1E$40", "0", 6},
      {"1E99999999999", "0", 12}, // the exponent itself does not fit
      {"", "0", 1},
      {"   ", "0", 4},
      {"2 ", "0", 2},
      {"\t2", "0", 1},
      {"1,5", "0", 2},
      {"-", "0", 2},
      {"+", "0", 2},
      {"--1", "0", 2},
      {"E2", "0", 1},
      {"1x", "0", 2},
      {"1.2.3", "0", 4},
      {"1E2.5", "0", 4},
      {"1E2 ", "0", 4},
      {"0x10", "0", 2},
      {"1" + std::string(39, '0'), "0", 41}, // overflow while the digits are gathered
      {"." + std::string(40, '0') + "1", "0", 0},
      {"123" + std::string(14, '0') + "E-14", "123", 0},
  };
  for (const RealCase &c : cases) {
    expectReal(textToReal(c.text), c);
  }
}

TEST(TextToReal, KnownStoredForms) {
  // The bytes are written out here, so these checks do not depend on the oracle.
  EXPECT_EQ(textToReal("0.1").value.hex(), "7D CD CC CC CC 4C");
  EXPECT_EQ(textToReal("0.001221").value.hex(), "77 07 23 F6 09 20");
  // A zero read after "-" is the positive zero, six zero bytes.
  EXPECT_EQ(textToReal("-0").value.hex(), "00 00 00 00 00 00");
  EXPECT_EQ(textToReal("-0.000").value.hex(), "00 00 00 00 00 00");
  EXPECT_EQ(textToReal("-1E-60").value.hex(), "00 00 00 00 00 00");
  // Near the ends of the range the powers of ten are no longer exact, but close.
  for (const std::string &text : {std::string("1E38"), "1" + std::string(38, '0'),
                                  std::string("3E-39"), std::string("1E-38")}) {
    const RealConversion got = textToReal(text);
    EXPECT_EQ(got.errorPos, 0) << text;
    const Rational exact = exactDecimal(text);
    // Allows a relative error of 10^-11, about eleven times the 2^-40 that correct rounding could
    // cause. The bound is the exact value times a factor, so these texts have to be positive.
    EXPECT_LT(abs(test::toRational(got.value) - exact), exact * Rational(1, 100000000000)) << text;
  }
  // The powers 10^0, 10^4, ... 10^36 are each the nearest Real6.
  for (int k = 0; k <= 36; k += 4) {
    EXPECT_EQ(textToReal("1E" + std::to_string(k)).value.hex(),
              nearest("1e" + std::to_string(k)).hex())
        << k;
  }
}

TEST(TextToReal, TextWithLength) {
  // Unlike the zero-terminated form, this one refuses an exponent without digits: "1E" fails at 2,
  // while it reads as 1 above.
  const RealCase cases[] = {
      {"1E5", "1e5", 0},
      {"1.5", "1.5", 0},
      {"1E", "0", 2},
      {"1e+", "0", 3},
      {"1E-", "0", 3},
      {"1E$", "0", 3},
      {"1E-$", "0", 4},
      {"1E$A", "1e10", 0},
      {"", "0", 1},
      {"  ", "0", 3},
      {"2 ", "0", 2},
      {"-", "0", 2},
      {std::string("1\0"
                   "5",
                   3),
       "0", 2}, // a zero byte is a character like any other
  };
  for (const RealCase &c : cases) {
    expectReal(textToReal(c.text.data(), c.text.size()), c);
  }
  // Only the given length counts; the zero-terminated form stops at the first zero.
  expectReal(textToReal("1.5", 2), {"1.", "1", 0});
  // The view is given its length 3 because one made from the bare literal would already end at the
  // zero and prove nothing. The literal is split because "\05" would be a single octal escape.
  expectReal(textToReal(std::string_view("1\0"
                                         "5",
                                         3)),
             {"1", "1", 0});
}

// Up to twelve digits and a decimal exponent within 17 either way give the nearest Real6.
TEST(TextToReal, ShortDecimalsGiveTheNearestReal6) {
  std::mt19937_64 rng(42);
  for (int i = 0; i < 20000; ++i) {
    // Twelve digits are below 10^12 and so below 2^40: the digits alone always fit a Real6
    // exactly, and only the power of ten can bring in rounding.
    const int count = 1 + static_cast<int>(rng() % 12);
    std::string digits;
    for (int j = 0; j < count; ++j) {
      digits += static_cast<char>('0' + rng() % 10);
    }
    const int point = static_cast<int>(rng() % static_cast<unsigned>(count + 1));
    const int fractionDigits = count - point;
    const int decimalExponent = static_cast<int>(rng() % 35) - 17;
    // Makes up for the digits after the point, so the value is the digits times 10^decimalExponent
    // wherever the point falls. Digits 12345, point 2 and decimalExponent 4 give "12.345E7", which
    // is 12345 * 10^4.
    const int exponent = decimalExponent + fractionDigits;
    std::string text = std::string(rng() % 3, ' ') + (rng() % 2 ? "-" : "") +
                       digits.substr(0, static_cast<std::size_t>(point)) + "." +
                       digits.substr(static_cast<std::size_t>(point));
    // A zero exponent is written as "E0" about half the time and otherwise left out; any other
    // exponent must be written or the value would change.
    if (exponent != 0 || rng() % 2 == 0) {
      text += "E" + std::to_string(exponent);
    }
    const RealConversion got = textToReal(text);
    ASSERT_EQ(got.errorPos, 0) << text;
    ASSERT_EQ(got.value.hex(), nearestReal6(exactDecimal(text)).value.hex()) << text;
  }
}

TEST(TextToInteger, Texts) {
  // Hexadecimal digits may fill 32 bits, so "$FFFFFFFF" is -1 and "-$80000000" is INT32_MIN.
  // Decimal digits stop at 2147483647 before the sign is applied, so "-2147483648" fails at its
  // last digit, character 11. A lone sign or "$" is 0 without an error, whereas textToReal refuses
  // a lone sign.
  const struct {
    const char *text;
    std::int32_t value;
    int errorPos;
  } cases[] = {
      {"42", 42, 0},
      {"  -42", -42, 0},
      {"+7", 7, 0},
      {"$1F", 31, 0},
      {"$ff", 255, 0},
      {"-$10", -16, 0},
      {"$FFFFFFFF", -1, 0},
      {"-$80000000", INT32_MIN, 0},
      {"2147483647", INT32_MAX, 0},
      {"-2147483647", -INT32_MAX, 0},
      {"-", 0, 0},
      {"+", 0, 0},
      {"$", 0, 0},
      {"-$", 0, 0},
      {"", 0, 1},
      {"   ", 0, 4},
      {"3.0", 0, 2},
      {"42 ", 0, 3},
      {"\t1", 0, 1},
      {"+-1", 0, 2},
      {"$G", 0, 2},
      {"1E2", 0, 2},
      {"2147483648", 0, 10},
      {"-2147483648", 0, 11},
      {"99999999999999999999", 0, 10},
      {"$100000000", 0, 10},
  };
  for (const auto &c : cases) {
    const IntegerConversion got = textToInteger(c.text);
    EXPECT_EQ(got.value, c.value) << '"' << c.text << '"';
    EXPECT_EQ(got.errorPos, c.errorPos) << '"' << c.text << '"';
  }
}

TEST(RealToText, FixedDecimals) {
  const Real6 largest = Real6::fromBytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F});
  const Real6 smallest = Real6::fromBytes({0x01, 0, 0, 0, 0, 0});
  // The sign stays when the digits round to zero (-0.001 gives "-0.00"), and a carry may add a
  // digit (9.999 gives "10.00"). The cut after 20 characters counts the sign: -largest shows "-"
  // and 19 of its 39 digits.
  const struct {
    Real6 value;
    int decimals;
    const char *text;
  } cases[] = {
      {Real6::fromDouble(1.0), 4, "1.0000"},
      {Real6::fromDouble(0.125), 2, "0.13"},
      {Real6::fromDouble(2.5), 2, "2.50"},
      {Real6::fromDouble(0.004), 2, "0.00"},
      {Real6::fromDouble(-0.001), 2, "-0.00"},
      {Real6::fromDouble(0.1), 2, "0.10"},
      {textToReal("0.3").value, 2, "0.30"},
      {Real6{}, 2, "0.00"},
      {Real6{}, 0, "0"},
      {Real6::fromDouble(2.5), 0, "3"},
      {Real6::fromDouble(-2.5), 0, "-3"},
      {Real6::fromDouble(0.5), 0, "1"},
      {Real6::fromDouble(0.4), 0, "0"},
      {Real6::fromDouble(0.05), 1, "0.1"},
      {Real6::fromDouble(9.999), 2, "10.00"},
      {Real6::fromDouble(99.996), 2, "100.00"},
      {Real6::fromDouble(-123.456), 1, "-123.5"},
      {Real6::fromDouble(1234567.891), 4, "1234567.8910"},
      {Real6::fromDouble(0.0005), 4, "0.0005"},
      {Real6::fromDouble(1.0 / 3), 11, "0.33333333333"},
      {Real6::fromDouble(2.0 / 3), 11, "0.66666666667"},
      // At most eleven digits are kept; the places after them are written as zeros.
      {Real6::fromDouble(123456789012.5), 2, "123456789010.00"},
      {Real6::fromDouble(1e-30), 4, "0.0000"},
      {smallest, 2, "0.00"},
      {Real6::fromDouble(1e19), 0, "10000000000000000000"},
      {Real6::fromDouble(1e20), 2, "10000000000000000000"}, // cut after 20 characters
      {-largest, 0, "-1701411834600000000"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(realToText(c.value, c.decimals), c.text) << c.value.hex() << " " << c.decimals;
  }
}

TEST(RealToText, ReadsBackAsTheSameDigits) {
  // A text with four decimals, read and written again, is unchanged.
  std::mt19937_64 rng(3);
  for (int i = 0; i < 2000; ++i) {
    // From -1000000 to 999999: at most seven digits, which with four decimals makes eleven, as
    // many as realToText keeps.
    const std::int32_t whole = static_cast<std::int32_t>(rng() % 2000000) - 1000000;
    const int fraction = static_cast<int>(rng() % 10000);
    // to_string(0) cannot carry a sign, so texts such as "-0.0123" need the "-" added here.
    std::string text = (whole == 0 && rng() % 2 ? "-" : "") + std::to_string(whole) + ".";
    std::string f = std::to_string(fraction);
    // Pads on the left: a fraction of 42 has to read ".0042", not ".42".
    text += std::string(4 - f.size(), '0') + f;
    const Real6 value = textToReal(text).value;
    // "-0.0000" is read as the positive zero, so its sign does not come back.
    const std::string want = value.isZero() ? "0.0000" : text;
    ASSERT_EQ(realToText(value, 4), want) << text;
  }
}

TEST(IntegerToText, Values) {
  EXPECT_EQ(integerToText(0), "0");
  EXPECT_EQ(integerToText(10), "10");
  EXPECT_EQ(integerToText(-5), "-5");
  // The magnitude 2147483648 does not fit an int32_t, so negating the value in that type would
  // overflow.
  EXPECT_EQ(integerToText(INT32_MIN), "-2147483648");
}

TEST(RoundReal, HalvesAwayFromZeroAndSaturatesOutsideTheRange) {
  const Real6 largest = Real6::fromBytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F});
  // The values ending in .5 near the limits need at most 33 bits, so a Real6 holds them exactly
  // and the rounding under test is the only one. 2147483646.5 still rounds to a value in range;
  // 2147483647.5 would give 2147483648 and saturates.
  const struct {
    Real6 value;
    std::int32_t rounded;
  } cases[] = {
      {Real6::fromDouble(4095.5), 4096},
      {Real6::fromDouble(2.5), 3},
      {Real6::fromDouble(-2.5), -3},
      {Real6::fromDouble(0.49), 0},
      {Real6::fromDouble(-0.49), 0},
      {Real6::fromDouble(0.5), 1},
      {Real6{}, 0},
      {Real6::fromDouble(2147483646.5), INT32_MAX},
      {Real6::fromDouble(2147483647.5), INT32_MAX},
      {Real6::fromDouble(-2147483648.0), INT32_MIN},
      {Real6::fromDouble(-2147483648.5), INT32_MIN},
      {Real6::fromDouble(1e10), INT32_MAX},
      {Real6::fromDouble(-1e10), INT32_MIN},
      {largest, INT32_MAX},
      {-largest, INT32_MIN},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(roundReal(c.value), c.rounded) << c.value.hex();
  }
}

} // namespace
} // namespace tavelor
