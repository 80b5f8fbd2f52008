#include "model/real6.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <utility>

namespace tavelor {

namespace {

__extension__ typedef unsigned __int128 Wide;

constexpr std::uint64_t kHidden = std::uint64_t{1} << 39; // the implied leading 1
constexpr std::uint64_t kFractionMask = kHidden - 1;
constexpr std::uint64_t kMaxSignificand = (std::uint64_t{1} << 40) - 1;
// A significand m (2^39 <= m < 2^40) with exponent byte e has the value m * 2^(e - kScale).
constexpr int kScale = 129 + 39;

// A non-zero value split into its parts.
struct Unpacked {
  bool negative;
  int exponent;              // 1..255, the stored biased exponent
  std::uint64_t significand; // 40 bits, leading 1 included
};

// The six bytes as one little-endian 48-bit word, and back.
std::uint64_t toWord(const Real6::Bytes &b) {
  std::uint64_t w = 0;
  for (std::size_t i = 0; i < b.size(); ++i) {
    w |= std::uint64_t{b[i]} << (8 * i);
  }
  return w;
}

Real6 fromWord(std::uint64_t w) {
  Real6::Bytes b;
  for (std::size_t i = 0; i < b.size(); ++i) {
    b[i] = static_cast<std::uint8_t>(w >> (8 * i));
  }
  return Real6::fromBytes(b);
}

Unpacked unpack(const Real6::Bytes &b) {
  const std::uint64_t w = toWord(b);
  return {((w >> 47) & 1) != 0, static_cast<int>(w & 0xFF), ((w >> 8) & kFractionMask) | kHidden};
}

Real6 pack(bool negative, int exponent, std::uint64_t significand) {
  const std::uint64_t field = (significand & kFractionMask) | (negative ? kHidden : 0);
  return fromWord(static_cast<std::uint64_t>(exponent) | (field << 8));
}

int bitLength(Wide v) {
  const auto high = static_cast<std::uint64_t>(v >> 64);
  return high != 0 ? 64 + std::bit_width(high) : std::bit_width(static_cast<std::uint64_t>(v));
}

// The Real6 nearest to magnitude * 2^power with the given sign.  Only the first dropped bit
// decides the rounding (halves go away from zero), so a magnitude truncated below that bit
// rounds the same as the exact value.
Real6Result roundToReal6(bool negative, Wide magnitude, int power) {
  if (magnitude == 0) {
    return {};
  }
  const int length = bitLength(magnitude);
  std::uint64_t significand;
  if (length > 40) {
    const int drop = length - 40;
    const Wide kept = magnitude >> drop;
    const bool half = ((magnitude >> (drop - 1)) & 1) != 0;
    significand = static_cast<std::uint64_t>(kept) + (half ? 1 : 0);
    power += drop;
    if (significand > kMaxSignificand) {
      significand >>= 1;
      ++power;
    }
  } else {
    significand = static_cast<std::uint64_t>(magnitude) << (40 - length);
    power -= 40 - length;
  }
  const int exponent = power + kScale;
  if (exponent < 1) {
    return {};
  }
  if (exponent > 255) {
    return {pack(negative, 255, kMaxSignificand), Real6Status::kOverflow};
  }
  return {pack(negative, exponent, significand), Real6Status::kOk};
}

Real6Result addSigned(Real6 a, Real6 b, bool negateB) {
  if (b.isZero()) {
    return {a.isZero() ? Real6{} : a};
  }
  Unpacked y = unpack(b.bytes());
  y.negative = y.negative != negateB;
  if (a.isZero()) {
    return {pack(y.negative, y.exponent, y.significand)};
  }
  Unpacked x = unpack(a.bytes());
  if (x.exponent < y.exponent) {
    std::swap(x, y);
  }
  const int shift = x.exponent - y.exponent;
  // With this gap the smaller operand is below a quarter of the larger one's last place and
  // cannot change the rounded result; beyond it the aligned sum would not fit the wide type.
  if (shift > 80) {
    return {pack(x.negative, x.exponent, x.significand)};
  }
  const Wide big = static_cast<Wide>(x.significand) << shift;
  const Wide small = y.significand;
  const int power = y.exponent - kScale;
  if (x.negative == y.negative) {
    return roundToReal6(x.negative, big + small, power);
  }
  if (big >= small) {
    return roundToReal6(x.negative, big - small, power);
  }
  return roundToReal6(y.negative, small - big, power);
}

} // namespace

Real6 Real6::fromInt(std::int32_t v) {
  const bool negative = v < 0;
  const std::uint64_t magnitude =
      negative ? std::uint64_t{0} - static_cast<std::uint64_t>(static_cast<std::int64_t>(v))
               : static_cast<std::uint64_t>(v);
  return roundToReal6(negative, magnitude, 0).value;
}

Real6 Real6::fromDouble(double v) {
  if (std::isnan(v) || v == 0.0) {
    return {};
  }
  const bool negative = std::signbit(v);
  if (std::isinf(v)) {
    return pack(negative, 255, kMaxSignificand);
  }
  int power = 0;
  const double fraction = std::frexp(std::fabs(v), &power); // 0.5 <= fraction < 1
  const auto magnitude = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  return roundToReal6(negative, magnitude, power - 53).value;
}

double Real6::toDouble() const {
  if (isZero()) {
    return 0.0;
  }
  const Unpacked u = unpack(b_);
  const double m = std::ldexp(static_cast<double>(u.significand), u.exponent - kScale);
  return u.negative ? -m : m;
}

std::string Real6::hex() const {
  char text[3 * 6];
  std::snprintf(text, sizeof text, "%02X %02X %02X %02X %02X %02X", b_[0], b_[1], b_[2], b_[3],
                b_[4], b_[5]);
  return text;
}

Real6 Real6::operator-() const {
  if (isZero()) {
    return {};
  }
  Bytes b = b_;
  b[5] ^= 0x80;
  return fromBytes(b);
}

Real6Result checkedAdd(Real6 a, Real6 b) { return addSigned(a, b, false); }

Real6Result checkedSub(Real6 a, Real6 b) { return addSigned(a, b, true); }

Real6Result checkedMul(Real6 a, Real6 b) {
  if (a.isZero() || b.isZero()) {
    return {};
  }
  const Unpacked x = unpack(a.bytes());
  const Unpacked y = unpack(b.bytes());
  const Wide product = static_cast<Wide>(x.significand) * y.significand;
  return roundToReal6(x.negative != y.negative, product, x.exponent + y.exponent - 2 * kScale);
}

Real6Result checkedDiv(Real6 a, Real6 b) {
  if (b.isZero()) {
    return {Real6{}, Real6Status::kDivisionByZero};
  }
  if (a.isZero()) {
    return {};
  }
  const Unpacked x = unpack(a.bytes());
  const Unpacked y = unpack(b.bytes());
  // 80 extra bits leave a quotient of at least 80 bits, well past the rounding bit; the
  // truncated remainder lies below it.
  constexpr int kExtra = 80;
  const Wide quotient = (static_cast<Wide>(x.significand) << kExtra) / y.significand;
  return roundToReal6(x.negative != y.negative, quotient, x.exponent - y.exponent - kExtra);
}

Real6 operator+(Real6 a, Real6 b) { return checkedAdd(a, b).value; }
Real6 operator-(Real6 a, Real6 b) { return checkedSub(a, b).value; }
Real6 operator*(Real6 a, Real6 b) { return checkedMul(a, b).value; }
Real6 operator/(Real6 a, Real6 b) { return checkedDiv(a, b).value; }

bool operator==(Real6 a, Real6 b) { return (a <=> b) == 0; }

std::strong_ordering operator<=>(Real6 a, Real6 b) {
  // Sign-magnitude to a signed key: zero is 0, larger magnitudes lie further from it.
  const auto key = [](Real6 r) -> std::int64_t {
    if (r.isZero()) {
      return 0;
    }
    const Unpacked u = unpack(r.bytes());
    const std::int64_t magnitude = (static_cast<std::int64_t>(u.exponent) << 39) |
                                   static_cast<std::int64_t>(u.significand & kFractionMask);
    return u.negative ? -magnitude : magnitude;
  };
  return key(a) <=> key(b);
}

} // namespace tavelor
