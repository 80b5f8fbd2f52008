/*
 * Copies the text byte by byte, putting references or an escape in place of the few bytes that
 * markup cannot hold; bytes from 0x80 up pass through, so UTF-8 sequences stay whole.
 */
#include "markup_text.h"

#include "model/message_text.h"

namespace tavelor {

std::string markupText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Unsigned, because a plain char may be negative, and the bytes of a UTF-8 sequence would then
    // compare below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    case '\'':
      out += "&#39;";
      break;
    default:
      if ((byte < 0x20 && c != '\t' && c != '\n') || byte == 0x7F) {
        out += hexEscape(byte);
      } else {
        out += c;
      }
    }
  }
  return out;
}

} // namespace tavelor
