/*
 * Converts between one-byte Latin-1 text and UTF-8, in which the upper 128 characters take two
 * bytes each.
 */
#include "model/latin1_text.h"

namespace tavelor {

std::string latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out.push_back(c);
    } else {
      // The top two bits go into the lead byte and the low six into the next: E9 becomes C3 A9.
      out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return out;
}

std::optional<std::string> utf8ToLatin1(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      continue;
    }
    // Only the two-byte forms of U+0080..U+00FF have a byte; C2 and C3 lead them.
    if ((lead != 0xC2 && lead != 0xC3) || i + 1 >= utf8.size())
      return std::nullopt;
    const auto next = static_cast<unsigned char>(utf8[i + 1]);
    if ((next & 0xC0) != 0x80)
      return std::nullopt;
    // The reverse step: C3 A9 gives 3 shifted left by 6, which is C0, joined with 29 to E9.
    out.push_back(static_cast<char>(((lead & 0x1F) << 6) | (next & 0x3F)));
    ++i;
  }
  return out;
}

} // namespace tavelor
