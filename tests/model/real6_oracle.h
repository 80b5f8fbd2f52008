#pragma once
// Exact reference for Real6 results: values as rationals, and the rounding rule applied to an
// exact rational.  Also the random operands the arithmetic tests draw.
#include <boost/multiprecision/cpp_int.hpp>

#include <algorithm>
#include <compare>
#include <cstdint>
#include <random>

#include "model/real6.h"

namespace tavelor::test {

using Rational = boost::multiprecision::cpp_rational;
using Integer = boost::multiprecision::cpp_int;

inline Rational powerOfTwo(int p) {
  Integer one = 1;
  return p >= 0 ? Rational(Integer(one << p)) : Rational(Integer(1), Integer(one << -p));
}

inline Rational toRational(Real6 r) {
  if (r.isZero()) {
    return 0;
  }
  const Real6::Bytes &b = r.bytes();
  std::uint64_t fraction = 0;
  for (int i = 5; i >= 1; --i) {
    fraction = (fraction << 8) | b[static_cast<std::size_t>(i)];
  }
  const bool negative = (fraction >> 39) != 0;
  std::uint64_t significand =
      (fraction & ((std::uint64_t{1} << 39) - 1)) | (std::uint64_t{1} << 39);
  int power = b[0] - 129 - 39;
  while ((significand & 1) == 0) { // keeps numerator and denominator coprime
    significand >>= 1;
    ++power;
  }
  Integer n(significand);
  if (negative) {
    n = -n;
  }
  if (power >= 0) {
    return Rational(Integer(n << power));
  }
  return Rational(n, Integer(Integer(1) << -power));
}

inline Real6 fromParts(bool negative, int exponent, std::uint64_t significand) {
  const std::uint64_t field =
      (significand & ((std::uint64_t{1} << 39) - 1)) | (negative ? std::uint64_t{1} << 39 : 0);
  Real6::Bytes b{};
  b[0] = static_cast<std::uint8_t>(exponent);
  for (std::size_t i = 1; i <= 5; ++i) {
    b[i] = static_cast<std::uint8_t>(field >> (8 * (i - 1)));
  }
  return Real6::fromBytes(b);
}

// Round to 40 significant bits, halves away from zero; then below 2^-128 is zero and beyond the
// largest magnitude saturates with overflow.  Integer steps on numerator and denominator only.
inline Real6Result nearestReal6(const Rational &exact) {
  if (boost::multiprecision::numerator(exact).is_zero()) {
    return {};
  }
  const bool negative = boost::multiprecision::numerator(exact).sign() < 0;
  const Integer n = abs(boost::multiprecision::numerator(exact));
  const Integer d = boost::multiprecision::denominator(exact);
  const auto shifted = [](const Integer &v, int by) {
    return by >= 0 ? Integer(v << by) : Integer(v >> -by);
  };
  // t = floor(log2(n / d))
  int t = static_cast<int>(msb(n)) - static_cast<int>(msb(d));
  if (t >= 0 ? n < shifted(d, t) : shifted(n, -t) < d) {
    --t;
  }
  int p = t - 39; // n / d / 2^p lies in [2^39, 2^40)
  // m = floor(n / (d 2^p) + 1/2) = floor((2n + d 2^p) / (2 d 2^p))
  const Integer num = shifted(n, 1 - std::min(p, 0));
  const Integer den = shifted(d, 1 + std::max(p, 0));
  Integer m = (num + den / 2) / den;
  if (m == (Integer(1) << 40)) {
    m >>= 1;
    ++p;
  }
  const int exponent = p + 39 + 129;
  if (exponent < 1) {
    return {};
  }
  if (exponent > 255) {
    return {fromParts(negative, 255, (std::uint64_t{1} << 40) - 1), Real6Status::kOverflow};
  }
  return {fromParts(negative, exponent, static_cast<std::uint64_t>(m)), Real6Status::kOk};
}

// Exact order by cross-multiplying (denominators are positive); cheaper than the rational's own.
inline std::strong_ordering exactOrder(const Rational &x, const Rational &y) {
  const Integer left = boost::multiprecision::numerator(x) * boost::multiprecision::denominator(y);
  const Integer right = boost::multiprecision::numerator(y) * boost::multiprecision::denominator(x);
  const int c = left.compare(right);
  return c < 0 ? std::strong_ordering::less
               : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
}

// Random bytes, weighted towards what breaks arithmetic: the exponent ends, zeros whose other
// bytes are not zero, and fractions of all zeros or all ones.
inline Real6 randomReal(std::mt19937_64 &rng) {
  const std::uint64_t bits = rng();
  const unsigned kind = static_cast<unsigned>(rng() % 100);
  int exponent;
  if (kind < 4) {
    exponent = 0;
  } else if (kind < 20) {
    static constexpr int kEnds[] = {1, 2, 254, 255};
    exponent = kEnds[rng() % 4];
  } else if (kind < 60) {
    exponent = 129 - 24 + static_cast<int>(rng() % 49);
  } else {
    exponent = 1 + static_cast<int>(rng() % 255);
  }
  std::uint64_t fraction = bits & ((std::uint64_t{1} << 39) - 1);
  const unsigned pattern = static_cast<unsigned>(rng() % 16);
  if (pattern == 0) {
    fraction = 0;
  } else if (pattern == 1) {
    fraction = (std::uint64_t{1} << 39) - 1;
  }
  const bool negative = (bits >> 63) != 0;
  Real6 r = fromParts(negative, exponent, fraction);
  if (exponent == 0) {
    Real6::Bytes b = r.bytes();
    b[1] = static_cast<std::uint8_t>(bits >> 40);
    r = Real6::fromBytes(b);
  }
  return r;
}

// A second operand: independent, or close to the first (either sign) so that sums cancel.
inline Real6 partnerOf(Real6 a, std::mt19937_64 &rng) {
  if (a.isZero() || rng() % 3 != 0) {
    return randomReal(rng);
  }
  Real6::Bytes b = a.bytes();
  const int shift = static_cast<int>(rng() % 3) - 1;
  b[0] = static_cast<std::uint8_t>(std::clamp(b[0] + shift, 1, 255));
  const std::uint64_t flip = rng() & ((std::uint64_t{1} << (rng() % 40)) - 1);
  for (std::size_t i = 1; i <= 5; ++i) {
    b[i] ^= static_cast<std::uint8_t>(flip >> (8 * (i - 1)));
  }
  if (rng() % 2 == 0) {
    b[5] ^= 0x80;
  }
  return Real6::fromBytes(b);
}

// A power of two (or a random significand) near half a last place of `a`, either sign, so that
// sums land on or next to a half-way point, also across a change of binade.
inline Real6 halfUlpPartnerOf(Real6 a, std::mt19937_64 &rng) {
  const int exponent = a.bytes()[0] - 40 + static_cast<int>(rng() % 4) - 2;
  const std::uint64_t fraction = rng() % 2 == 0 ? 0 : rng() & ((std::uint64_t{1} << 39) - 1);
  return fromParts(rng() % 2 == 0, std::clamp(exponent, 1, 255), fraction);
}

// A factor whose product with `a` has an odd part of 41 or 42 bits: with 41 the product lies
// exactly half-way between two Real6 values.
inline Real6 tieFactorOf(Real6 a, std::mt19937_64 &rng) {
  const Real6::Bytes &b = a.bytes();
  std::uint64_t significand = std::uint64_t{1} << 39;
  for (std::size_t i = 1; i <= 5; ++i) {
    significand |= (std::uint64_t{b[i]} << (8 * (i - 1))) & ((std::uint64_t{1} << 39) - 1);
  }
  int oddBits = 40;
  while ((significand & 1) == 0) {
    significand >>= 1;
    --oddBits;
  }
  const int want = std::clamp(41 - oddBits + static_cast<int>(rng() % 2), 1, 40);
  std::uint64_t odd =
      (rng() & ((std::uint64_t{1} << want) - 1)) | (std::uint64_t{1} << (want - 1)) | 1;
  odd <<= 40 - want;
  const int exponent = 129 + static_cast<int>(rng() % 21) - 10;
  return fromParts(rng() % 2 == 0, exponent, odd);
}

} // namespace tavelor::test
