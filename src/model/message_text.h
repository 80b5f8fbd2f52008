#pragma once
// Text from outside (a path, an argument, a key read from a file) as a message line may show
// it: valid UTF-8 passes, control characters and bytes that are not UTF-8 come out as \xHH,
// so that nothing a user typed or a file held can move the cursor or recolour a terminal.
#include <string>
#include <string_view>

namespace tavelor {

std::string hexEscape(unsigned char byte); // "\x1B"
std::string messageText(std::string_view text);
// The same, cut after `maxBytes` of `text` (at a character's start) with "..." when longer:
// what a message quotes from a file is a hint, not the file.
std::string messageText(std::string_view text, std::size_t maxBytes);
// Whether `text` is UTF-8 throughout.
bool isUtf8(std::string_view text);

} // namespace tavelor
