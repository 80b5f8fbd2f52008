#pragma once
// The output voltage a DAC count stands for: 0.001221 V a count, the card's own figure.
#include <cstdint>

#include "card/interface_card.h"

namespace tavelor {

inline double dacVolts(std::uint16_t dacCount) { return dacCount * kVoltsPerCount.toDouble(); }

} // namespace tavelor
