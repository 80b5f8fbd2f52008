/*
 * Appends JSON strings and numbers to a line that is being built; what `out` already holds is left
 * as it is. Both string writers add the quotes and share one escaper for bytes below 0x80, and
 * differ in how they read the bytes above. Both number writers use std::to_chars, which ignores
 * the locale, so the decimal sign is a point everywhere.
 */
#include "station/record_json.h"

#include <charconv>
#include <cmath>

namespace tavelor {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendEscapedAscii(std::string &out, unsigned char c) {
  switch (c) {
  case '"':
    out += "\\\"";
    return;
  case '\\':
    out += "\\\\";
    return;
  case '\n':
    out += "\\n";
    return;
  case '\r':
    out += "\\r";
    return;
  case '\t':
    out += "\\t";
    return;
  case '\b':
    out += "\\b";
    return;
  case '\f':
    out += "\\f";
    return;
  default:
    break;
  }
  if (c < 0x20) {
    out += "\\u00";
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0x0F]);
    return;
  }
  out.push_back(static_cast<char>(c));
}

// Length of the valid UTF-8 sequence at `i`, 0 when there is none (overlong forms, surrogates
// and code points above U+10FFFF count as invalid).
std::size_t utf8SequenceLength(std::string_view s, std::size_t i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  std::size_t length = 0;
  // Only the second byte's range depends on the lead byte. After E0 it starts at A0 and after F0
  // at 90, which shuts out overlong forms; after ED it ends at 9F, which shuts out surrogates;
  // after F4 it ends at 8F, the limit of U+10FFFF.
  unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0)
      low = 0xA0;
    if (lead == 0xED)
      high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0)
      low = 0x90;
    if (lead == 0xF4)
      high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > s.size())
    return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    const unsigned char lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
    if (c < lo || c > hi)
      return 0;
  }
  return length;
}

// The search begins at `start`, so a point earlier in the line does not count. Without a point
// nothing is cut, which keeps 100 from becoming 1.
void trimZeros(std::string &out, std::size_t start) {
  if (out.find('.', start) == std::string::npos)
    return;
  while (out.back() == '0')
    out.pop_back();
  if (out.back() == '.')
    out.pop_back();
}

} // namespace

void appendJsonLatin1(std::string &out, std::string_view bytes) {
  out.push_back('"');
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      appendEscapedAscii(out, c);
    } else {
      // Latin-1 codes equal the first 256 code points, so two bytes are enough: 0xE9 becomes C3
      // A9.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  out.push_back('"');
}

void appendJsonUtf8(std::string &out, std::string_view text) {
  out.push_back('"');
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      appendEscapedAscii(out, c);
      ++i;
      continue;
    }
    const std::size_t length = utf8SequenceLength(text, i);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      // Moving on by one byte resumes at the next possible lead byte; a cut-off E2 82 at the end
      // gives two replacement characters.
      ++i;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  out.push_back('"');
}

void appendJsonFixed(std::string &out, double value, int decimals) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  if (decimals < 0)
    decimals = 0;
  if (decimals > 9)
    decimals = 9;
  char text[352]; // the longest double in fixed form, with room for the decimals
  const auto end =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
  const std::size_t start = out.size();
  out.append(text, end);
  trimZeros(out, start);
  // For example, -0.001 with 2 decimals is -0.00, trimmed to -0, and ends as 0.
  if (out.compare(start, std::string::npos, "-0") == 0)
    out.erase(start, 1); // a value that rounds to nothing has no sign
}

void appendJsonReal(std::string &out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char text[32];
  const auto end =
      std::to_chars(text, text + sizeof text, value, std::chars_format::general, 12).ptr;
  out.append(text, end);
}

} // namespace tavelor
