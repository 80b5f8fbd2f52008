#pragma once
// Outside JSON is read only as deep as a person writes it: the JSON library recurses when it
// writes or frees a value, so a line of 50,000 brackets would end the tool on its stack.
#include <string_view>

namespace tavelor {

inline constexpr int kMaxJsonDepth = 64;

// Whether `text` opens more than `limit` arrays or objects inside one another; brackets inside
// strings do not count.  A quick scan before the parser sees the text.
bool nestsDeeperThan(std::string_view text, int limit);

} // namespace tavelor
