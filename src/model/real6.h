#pragma once
// The six-byte real: byte 0 is the exponent biased by 129 (0 means zero), bytes 1..5 a 40-bit
// little-endian field whose bits 0..38 are the fraction and bit 39 the sign.
// Every operation rounds to the nearest Real6, halves away from zero; results below the
// smallest magnitude become zero.  Results beyond the largest magnitude saturate to it (with
// the result's sign) and are flagged by the checked forms; division by zero gives zero and is
// flagged too, so nothing is ever undefined.
#include <array>
#include <compare>
#include <cstdint>
#include <string>

namespace tavelor {

class Real6 {
public:
  using Bytes = std::array<std::uint8_t, 6>;

  constexpr Real6() = default; // zero, six zero bytes
  static constexpr Real6 fromBytes(const Bytes &b) {
    Real6 r;
    r.b_ = b;
    return r;
  }
  static Real6 fromInt(std::int32_t v); // exact
  // Nearest Real6 to a double (halves away from zero); for tests, tools and display only.
  // Beyond the range (infinities too) it saturates; NaN gives zero.
  static Real6 fromDouble(double v);

  constexpr const Bytes &bytes() const { return b_; }
  constexpr bool isZero() const { return b_[0] == 0; }
  constexpr bool isNegative() const { return !isZero() && (b_[5] & 0x80) != 0; }
  // Exact value as a double (a double holds every Real6 exactly).
  double toDouble() const;
  std::string hex() const; // "81 00 00 00 00 00"

  friend Real6 operator+(Real6 a, Real6 b);
  friend Real6 operator-(Real6 a, Real6 b);
  friend Real6 operator*(Real6 a, Real6 b);
  friend Real6 operator/(Real6 a, Real6 b);
  Real6 operator-() const;

  // Exact comparison; every zero (exponent byte 0) equals every other zero.
  friend bool operator==(Real6 a, Real6 b);
  friend std::strong_ordering operator<=>(Real6 a, Real6 b);

private:
  Bytes b_{};
};
static_assert(sizeof(Real6) == 6 && alignof(Real6) == 1);

enum class Real6Status { kOk, kOverflow, kDivisionByZero };

struct Real6Result {
  Real6 value;
  Real6Status status = Real6Status::kOk;
  bool ok() const { return status == Real6Status::kOk; }
};

Real6Result checkedAdd(Real6 a, Real6 b);
Real6Result checkedSub(Real6 a, Real6 b);
Real6Result checkedMul(Real6 a, Real6 b);
Real6Result checkedDiv(Real6 a, Real6 b);

inline const Real6 kReal6One = Real6::fromBytes({0x81, 0, 0, 0, 0, 0});

} // namespace tavelor
