#pragma once
// A calibration factor as the calibration dialog shows it and takes it back.
#include <string>

#include "model/real6.h"

namespace tavelor {

// Four decimals in at most 20 characters.  `cut` says that the limit took integer digits (the
// text has no decimal point left), so the text no longer stands for the factor.
struct FactorText {
  std::string text;
  bool cut = false;
};

FactorText factorText(Real6 factor);

// Whether OK takes the typed text: its value is above 0.  A cut text left as shown is not
// taken: storing it would make the factor far smaller.
bool factorTaken(const FactorText &shown, const std::string &typed);
// The factor after OK: the typed text's value when it is taken, else the factor as it was.
Real6 takeFactor(Real6 factor, const FactorText &shown, const std::string &typed);

} // namespace tavelor
