#pragma once
// The stored texts are 8-bit characters, one byte each, read as Latin-1 like the window does;
// JSON and the terminal speak UTF-8.
#include <optional>
#include <string>
#include <string_view>

namespace tavelor {

std::string latin1ToUtf8(std::string_view bytes);
// Nothing when the text holds a character above U+00FF (it has no byte) or is not UTF-8.
std::optional<std::string> utf8ToLatin1(std::string_view utf8);

} // namespace tavelor
