#include "model/number_text.h"

#include <array>
#include <cmath>
#include <optional>

namespace tavelor {

namespace {

// The text as the scanner sees it; positions are 0-based here and reported 1-based.
struct Scan {
  const char *text;
  std::size_t length;
  std::size_t pos = 0;

  bool atEnd() const { return pos >= length; }
  char peek() const { return atEnd() ? '\0' : text[pos]; }
  int errorHere() const { return static_cast<int>(pos) + 1; }
};

std::size_t zeroTerminatedLength(std::string_view text) {
  const std::size_t zero = text.find('\0');
  return zero == std::string_view::npos ? text.size() : zero;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexDigit(char c) {
  if (isDigit(c)) {
    return c - '0';
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  return -1;
}

// Sign, then decimal digits or "$" and hexadecimal digits; a sign or "$" without digits is 0.
// Stops at the first character that is neither; gives an error position only for a value out
// of range, at the digit that took it there.
int scanInteger(Scan &s, std::int32_t &value) {
  bool negative = false;
  if (s.peek() == '+' || s.peek() == '-') {
    negative = s.peek() == '-';
    ++s.pos;
  }
  std::uint64_t magnitude = 0;
  if (s.peek() == '$') {
    ++s.pos;
    for (int d; !s.atEnd() && (d = hexDigit(s.peek())) >= 0; ++s.pos) {
      magnitude = magnitude * 16 + static_cast<unsigned>(d);
      if (magnitude > 0xFFFFFFFFu) {
        return s.errorHere();
      }
    }
  } else {
    for (; !s.atEnd() && isDigit(s.peek()); ++s.pos) {
      magnitude = magnitude * 10 + static_cast<unsigned>(s.peek() - '0');
      if (magnitude > 2147483647u) {
        return s.errorHere();
      }
    }
  }
  // A hexadecimal value fills all 32 bits; negation wraps like the 32-bit register it models.
  std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
  if (negative) {
    bits = 0u - bits;
  }
  value = static_cast<std::int32_t>(bits);
  return 0;
}

// Nearest Real6 to 10^0, 10^4, ..., 10^36; the powers between take up to three more factors 10.
constexpr std::array<Real6::Bytes, 10> kPowersOfTenThousand = {{
    {0x81, 0x00, 0x00, 0x00, 0x00, 0x00}, // 1e0
    {0x8E, 0x00, 0x00, 0x00, 0x40, 0x1C}, // 1e4
    {0x9B, 0x00, 0x00, 0x20, 0xBC, 0x3E}, // 1e8
    {0xA8, 0x00, 0x10, 0xA5, 0xD4, 0x68}, // 1e12
    {0xB6, 0x04, 0xBF, 0xC9, 0x1B, 0x0E}, // 1e16
    {0xC3, 0xAC, 0xC5, 0xEB, 0x78, 0x2D}, // 1e20
    {0xD0, 0xCD, 0xCE, 0x1B, 0xC2, 0x53}, // 1e24
    {0xDE, 0xF9, 0x78, 0x39, 0x3F, 0x01}, // 1e28
    {0xEB, 0x2B, 0xA8, 0xAD, 0xC5, 0x1D}, // 1e32
    {0xF8, 0xC9, 0x7B, 0xCE, 0x97, 0x40}, // 1e36
}};
constexpr int kLargestPower = 38;

const Real6 kTen = Real6::fromBytes({0x84, 0, 0, 0, 0, 0x20});

Real6 powerOfTen(int k) { // 0 <= k <= kLargestPower
  Real6 p = Real6::fromBytes(kPowersOfTenThousand[static_cast<std::size_t>(k / 4)]);
  for (int i = 0; i < k % 4; ++i) {
    p = p * kTen;
  }
  return p;
}

// x * 10^d, or x / 10^-d when d is negative: below -36 in two steps, 10^-36 first.  Nothing
// when a step needs a power beyond the table's reach; an overflow is flagged in the result.
std::optional<Real6Result> scaleByPowerOfTen(Real6 x, std::int64_t d) {
  if (d < -36) {
    x = x / powerOfTen(36);
    d += 36;
  }
  if (d > kLargestPower || d < -kLargestPower) {
    return std::nullopt;
  }
  const Real6 p = powerOfTen(static_cast<int>(d < 0 ? -d : d));
  return d < 0 ? checkedDiv(x, p) : checkedMul(x, p);
}

RealConversion convertReal(const char *text, std::size_t length, bool withLength) {
  Scan s{text, length};
  while (!s.atEnd() && s.peek() == ' ') {
    ++s.pos;
  }
  if (s.atEnd()) {
    return {Real6{}, s.errorHere()};
  }
  bool negative = false;
  if (s.peek() == '+' || s.peek() == '-') {
    negative = s.peek() == '-';
    ++s.pos;
  }
  const std::size_t integerStart = s.pos;
  while (!s.atEnd() && isDigit(s.peek())) {
    ++s.pos;
  }
  const std::size_t integerEnd = s.pos;
  if (integerStart == integerEnd && s.peek() != '.') {
    return {Real6{}, s.errorHere()};
  }
  std::size_t fractionStart = s.pos;
  if (!s.atEnd() && s.peek() == '.') {
    ++s.pos;
    fractionStart = s.pos;
    while (!s.atEnd() && isDigit(s.peek())) {
      ++s.pos;
    }
  }
  const std::size_t fractionEnd = s.pos;

  std::int32_t exponent = 0;
  if (!s.atEnd() && (s.peek() == 'E' || s.peek() == 'e')) {
    // A text with a length may not stop inside an exponent: its last character then stands
    // for digits that are missing.
    const auto endsAfterThis = [&] { return withLength && s.pos + 1 == s.length; };
    if (endsAfterThis()) {
      return {Real6{}, s.errorHere()};
    }
    ++s.pos;
    Scan probe = s;
    if (probe.peek() == '+' || probe.peek() == '-') {
      if (withLength && probe.pos + 1 == probe.length) {
        return {Real6{}, probe.errorHere()};
      }
      ++probe.pos;
    }
    if (!probe.atEnd() && probe.peek() == '$' && withLength && probe.pos + 1 == probe.length) {
      return {Real6{}, probe.errorHere()};
    }
    if (const int error = scanInteger(s, exponent); error != 0) {
      return {Real6{}, error};
    }
    if (exponent < -63 || exponent > 63) {
      return {Real6{}, s.errorHere()};
    }
  }
  if (!s.atEnd()) {
    return {Real6{}, s.errorHere()};
  }

  // Reading is over: errors from here on stand after the last character.
  const int afterText = s.errorHere();
  Real6 value;
  const auto gather = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      const Real6Result times = checkedMul(value, kTen);
      const Real6Result sum = checkedAdd(times.value, Real6::fromInt(text[i] - '0'));
      if (!times.ok() || !sum.ok()) {
        return false;
      }
      value = sum.value;
    }
    return true;
  };
  if (!gather(integerStart, integerEnd) || !gather(fractionStart, fractionEnd)) {
    return {Real6{}, afterText};
  }
  const auto decimalExponent =
      static_cast<std::int64_t>(exponent) - static_cast<std::int64_t>(fractionEnd - fractionStart);
  const std::optional<Real6Result> scaled = scaleByPowerOfTen(value, decimalExponent);
  if (!scaled || !scaled->ok()) {
    return {Real6{}, afterText};
  }
  return {negative ? -scaled->value : scaled->value, 0};
}

} // namespace

RealConversion textToReal(std::string_view zeroTerminated) {
  return convertReal(zeroTerminated.data(), zeroTerminatedLength(zeroTerminated), false);
}

RealConversion textToReal(const char *text, std::size_t length) {
  return convertReal(text, length, true);
}

IntegerConversion textToInteger(std::string_view zeroTerminated) {
  Scan s{zeroTerminated.data(), zeroTerminatedLength(zeroTerminated)};
  while (s.peek() == ' ' && !s.atEnd()) {
    ++s.pos;
  }
  if (s.atEnd()) {
    return {0, s.errorHere()};
  }
  std::int32_t value = 0;
  if (const int error = scanInteger(s, value); error != 0) {
    return {0, error};
  }
  if (!s.atEnd()) {
    return {0, s.errorHere()};
  }
  return {value, 0};
}

namespace {

constexpr int kDigits = 12;
constexpr std::size_t kLongestText = 20;

// The first twelve decimal digits of a non-zero magnitude, not rounded, and its decimal
// exponent E: magnitude ~ d1.d2d3... * 10^E.
std::array<int, kDigits> leadingDigits(Real6 magnitude, int &e) {
  e = static_cast<int>(std::floor(std::log10(magnitude.toDouble())));
  // Scale into [1, 10) by one multiplication or division; the tiniest values need 10^39,
  // beyond the table, and take 10^36 first.
  Real6 scaled = magnitude;
  int d = -e;
  if (d > kLargestPower) {
    scaled = scaled * powerOfTen(36);
    d -= 36;
  }
  scaled = scaleByPowerOfTen(scaled, d)->value;
  // The estimate or the rounding may leave it one decade off.
  while (kTen <= scaled) {
    scaled = scaled / kTen;
    ++e;
  }
  while (scaled < kReal6One) {
    scaled = scaled * kTen;
    --e;
  }
  // The digits are read off the exact binary value: floor(scaled * 10^11).
  const Real6::Bytes &b = scaled.bytes();
  std::uint64_t significand = std::uint64_t{1} << 39;
  for (std::size_t i = 1; i <= 5; ++i) {
    significand |= (std::uint64_t{b[i]} << (8 * (i - 1))) & ((std::uint64_t{1} << 39) - 1);
  }
  const int shift = 129 + 39 - b[0]; // scaled = significand / 2^shift, 36 <= shift <= 39
  __extension__ typedef unsigned __int128 Wide;
  std::uint64_t all =
      static_cast<std::uint64_t>((static_cast<Wide>(significand) * 100000000000u) >> shift);
  std::array<int, kDigits> digits{};
  for (int i = kDigits - 1; i >= 0; --i) {
    digits[static_cast<std::size_t>(i)] = static_cast<int>(all % 10);
    all /= 10;
  }
  return digits;
}

} // namespace

std::string realToText(Real6 value, int decimals) {
  const int n = decimals < 0 ? 0 : (decimals > 11 ? 11 : decimals);
  std::array<int, kDigits> digits{};
  int e = 0;
  if (!value.isZero()) {
    digits = leadingDigits(value.isNegative() ? -value : value, e);
  }
  // Keep k digits and round at the next one, halves up.
  int k = n + e + 1;
  if (k > kDigits - 1) {
    k = kDigits - 1;
  }
  if (k < 0) {
    digits.fill(0);
  } else {
    const bool up = digits[static_cast<std::size_t>(k)] >= 5;
    for (int i = k; i < kDigits; ++i) {
      digits[static_cast<std::size_t>(i)] = 0;
    }
    int i = k - 1;
    if (up) {
      for (; i >= 0 && digits[static_cast<std::size_t>(i)] == 9; --i) {
        digits[static_cast<std::size_t>(i)] = 0;
      }
      if (i >= 0) {
        ++digits[static_cast<std::size_t>(i)];
      } else {
        digits.fill(0);
        digits[0] = 1;
        ++e;
      }
    }
  }
  // Digit i (0-based) stands for 10^(e - i); places outside the twelve are zeros.
  const auto digitFor = [&](int power) {
    const int i = e - power;
    return static_cast<char>('0' +
                             (i >= 0 && i < kDigits ? digits[static_cast<std::size_t>(i)] : 0));
  };
  std::string text;
  if (value.isNegative()) {
    text += '-';
  }
  if (e < 0) {
    text += '0';
  } else {
    for (int power = e; power >= 0; --power) {
      text += digitFor(power);
    }
  }
  if (n > 0) {
    text += '.';
    for (int power = -1; power >= -n; --power) {
      text += digitFor(power);
    }
  }
  if (text.size() > kLongestText) {
    text.resize(kLongestText);
  }
  return text;
}

std::string integerToText(std::int32_t value) { return std::to_string(value); }

std::int32_t roundReal(Real6 value) {
  // A double holds every Real6 exactly, and std::round rounds halves away from zero.
  const double v = value.toDouble();
  if (v >= 2147483647.5) {
    return INT32_MAX;
  }
  if (v <= -2147483648.5) {
    return INT32_MIN;
  }
  return static_cast<std::int32_t>(std::round(v));
}

} // namespace tavelor
