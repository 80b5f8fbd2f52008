#pragma once
// The pieces of a JSON text that the run record writes: strings and numbers.  Every string
// comes out as valid UTF-8, whatever bytes went in.
#include <string>
#include <string_view>

namespace tavelor {

// A stored text (method names, method texts): 8-bit characters read as Latin-1.
void appendJsonLatin1(std::string &out, std::string_view bytes);
// The program's own texts and file paths: UTF-8 as far as it is valid; a byte that is not
// part of a valid UTF-8 sequence becomes U+FFFD.
void appendJsonUtf8(std::string &out, std::string_view text);

// `value` with `decimals` decimals (0 to 9), trailing zeros and a trailing point dropped:
// 3.10 with 2 decimals is 3.1, 2.0 is 2.  Not finite (JSON has no such number): null.
void appendJsonFixed(std::string &out, double value, int decimals);
// `value` with up to 12 significant digits, as a Real6 holds them.  Not finite: null.
void appendJsonReal(std::string &out, double value);

} // namespace tavelor
