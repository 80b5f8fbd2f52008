#pragma once
// Number texts as the operator types and reads them.  A text that does not convert gives the
// value 0 and the 1-based position where reading stopped; success gives position 0.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/real6.h"

namespace tavelor {

struct RealConversion {
  Real6 value;
  int errorPos = 0;
};

struct IntegerConversion {
  std::int32_t value = 0;
  int errorPos = 0;
};

// Zero-terminated form: the text ends at its first zero byte (or at the end of the view).
RealConversion textToReal(std::string_view zeroTerminated);
// Form with a length: all `length` characters are the text, a zero byte included.  An exponent
// cut short by the end ("1E", "1E-", "1E$") is an error at its last character.
// Errors found once the whole text is read (overflow, a power of ten beyond 10^38) stand at the
// position after its last character.
RealConversion textToReal(const char *text, std::size_t length);

IntegerConversion textToInteger(std::string_view zeroTerminated);

// `decimals` from 0 to 11; the text is at most 20 characters.
std::string realToText(Real6 value, int decimals);
std::string integerToText(std::int32_t value);

// Nearest integer, halves away from zero; values outside the signed 32-bit range saturate
// to its ends.
std::int32_t roundReal(Real6 value);

} // namespace tavelor
