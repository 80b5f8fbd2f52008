#pragma once
// Factors as text and as bytes: a decimal text that reads back, by the program's number
// rules, to the very same six bytes, and the bytes as hexadecimal.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/real6.h"

namespace tavelor {

// The shortest text that textToReal turns back into exactly these bytes; for the few values
// that no such text reaches (outside the range the number rules keep exact) the nearest
// twelve digits.
std::string exactFactorText(Real6 value);

// Two upper-case hexadecimal digits per byte, without separators.
std::string hexBytes(const std::uint8_t *bytes, std::size_t count);
// Pairs of hexadecimal digits; blanks between them are allowed.  Nothing for anything else.
std::optional<std::vector<std::uint8_t>> parseHexBytes(std::string_view text);

} // namespace tavelor
