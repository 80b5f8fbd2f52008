/*
 * Makes outside text fit for a message line by walking it one character at a time, copying what is
 * printable and escaping the rest. sequenceLength is the single judge of multi-byte characters,
 * for messageText and isUtf8 alike.
 */
#include "model/message_text.h"

#include <cstdio>

namespace tavelor {

namespace {

// The length of the UTF-8 sequence that starts at `at`, 0 when the bytes there are not one
// (overlong forms, surrogates and values above U+10FFFF included).
std::size_t sequenceLength(std::string_view s, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(at);
  std::size_t n = 0;
  // These limits hold for the second byte alone: after E0 it must be at least A0 to exclude
  // overlong forms, and after ED at most 9F to exclude surrogates.
  unsigned low = 0x80;
  unsigned high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (at + n > s.size())
    return 0;
  for (std::size_t i = 1; i < n; ++i) {
    const unsigned c = byte(at + i);
    if (c < (i == 1 ? low : 0x80u) || c > (i == 1 ? high : 0xBFu))
      return 0;
  }
  return n;
}

} // namespace

std::string hexEscape(unsigned char byte) {
  // Room for the backslash, the x, two digits and the closing zero.
  char text[5];
  std::snprintf(text, sizeof text, "\\x%02X", byte);
  return text;
}

std::string messageText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\t' || (byte >= 0x20 && byte < 0x7F)) {
      out.push_back(static_cast<char>(byte));
      ++i;
      continue;
    }
    const std::size_t n = byte >= 0x80 ? sequenceLength(text, i) : 0;
    // U+0080..U+009F are control characters too (C2 80..C2 9F).
    if (n == 0 || (n == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0)) {
      // One byte is escaped and the scan resumes at the next, so E2 82 41 comes out as \xE2\x82A.
      out += hexEscape(byte);
      ++i;
      continue;
    }
    out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

std::string messageText(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes)
    return messageText(text);
  // The limit counts bytes before escaping, so the result may be longer. With a limit of 2, the
  // bytes 61 C3 A9 are cut back from A9 to C3, which leaves "a...".
  std::size_t cut = maxBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
    --cut;
  return messageText(text.substr(0, cut)) + "...";
}

bool isUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t n = sequenceLength(text, i);
    if (n == 0)
      return false;
    i += n;
  }
  return true;
}

} // namespace tavelor
