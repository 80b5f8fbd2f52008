// Any bytes as a number text: both forms of the real conversion and the integer conversion,
// then every text the program writes from the results.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "model/number_text.h"

namespace {

void require(bool ok) {
  if (!ok)
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace tavelor;
  const char *text = reinterpret_cast<const char *>(data);
  const std::string_view view(text, size);

  const RealConversion terminated = textToReal(view);
  const RealConversion counted = textToReal(text, size);
  const IntegerConversion integer = textToInteger(view);

  // A text without a zero byte that the stricter counted form reads, the zero-terminated
  // form reads the same (it differs only for an exponent cut short by the end).
  if (view.find('\0') == std::string_view::npos && counted.errorPos == 0)
    require(terminated.errorPos == 0 && terminated.value.bytes() == counted.value.bytes());
  for (const RealConversion &r : {terminated, counted}) {
    require(r.errorPos >= 0 && static_cast<std::size_t>(r.errorPos) <= size + 1);
    require(r.errorPos == 0 || r.value.isZero()); // a failed conversion counts as 0
    for (int decimals = 0; decimals <= 11; ++decimals)
      require(realToText(r.value, decimals).size() <= 20);
    static_cast<void>(roundReal(r.value));
    static_cast<void>(checkedMul(r.value, r.value));
    static_cast<void>(checkedDiv(kReal6One, r.value));
  }
  require(integer.errorPos >= 0 && static_cast<std::size_t>(integer.errorPos) <= size + 1);
  require(integer.errorPos == 0 || integer.value == 0);
  require(integerToText(integer.value).size() <= 11);
  // What the program writes it reads back unchanged; only -2147483648 has no decimal text.
  if (integer.value != INT32_MIN)
    require(textToInteger(integerToText(integer.value)).value == integer.value);
  return 0;
}
