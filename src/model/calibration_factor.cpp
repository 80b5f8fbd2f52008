/*
 * Shows a calibration factor as text of limited length and takes a typed one back, keeping the old
 * factor unless the input is usable.
 */
#include "model/calibration_factor.h"

#include "model/number_text.h"

namespace tavelor {

namespace {
constexpr std::size_t kFactorTextLength = 20;
}

FactorText factorText(Real6 factor) {
  std::string text = realToText(factor, 4);
  if (text.size() > kFactorTextLength)
    text.resize(kFactorTextLength);
  // A 25-character text with its point in 21st place loses the point here and would read back as a
  // different number, so factorTaken() ignores it when it returns unchanged.
  const bool cut = text.find('.') == std::string::npos;
  return {text, cut};
}

bool factorTaken(const FactorText &shown, const std::string &typed) {
  if (shown.cut && typed == shown.text)
    return false;
  return textToReal(typed).value > Real6();
}

Real6 takeFactor(Real6 factor, const FactorText &shown, const std::string &typed) {
  return factorTaken(shown, typed) ? textToReal(typed).value : factor;
}

} // namespace tavelor
