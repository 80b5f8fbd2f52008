#include "model/number_text.h"

#include <cmath>
#include <cstring>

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

} // namespace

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
