/*
 * Finds a short decimal text for a Real6 by trial, reading each candidate back with textToReal,
 * and converts bytes to and from hexadecimal pairs.
 */
#include "factor_text.h"

#include <charconv>

#include "model/number_text.h"

namespace tavelor {
namespace {

std::string generalText(double value, int digits) {
  char buffer[64];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
  return ec == std::errc{} ? std::string(buffer, end) : std::string("0");
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

} // namespace

std::string exactFactorText(Real6 value) {
  if (value.isZero())
    return "0";
  // A double holds every Real6 exactly, so its shortest forms are the candidates.
  const double exact = value.toDouble();
  // Digits go upward, so the first text that reads back to the same bytes is the shortest: a value
  // read from `0.1` matches at one digit. Seventeen digits tell any two doubles apart, so more
  // would not help.
  for (int digits = 1; digits <= 17; ++digits) {
    const std::string text = generalText(exact, digits);
    const RealConversion back = textToReal(text);
    if (back.errorPos == 0 && back.value.bytes() == value.bytes())
      return text;
  }
  return generalText(exact, 12);
}

std::string hexBytes(const std::uint8_t *bytes, std::size_t count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 0x0F]);
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> parseHexBytes(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  std::size_t i = 0;
  while (i < text.size()) {
    // Blanks are skipped only where a pair may start: `A5 0F` gives two bytes, `A 5` gives
    // nothing. An empty text gives an empty list, not nothing.
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    if (i + 1 >= text.size())
      return std::nullopt;
    const int high = hexDigit(text[i]);
    const int low = hexDigit(text[i + 1]);
    if (high < 0 || low < 0)
      return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    i += 2;
  }
  return bytes;
}

} // namespace tavelor
