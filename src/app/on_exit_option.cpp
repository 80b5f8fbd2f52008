/*
 * Makes the option that sets the caller's flag: safe gives true and keep gives false, so a later
 * keep undoes an earlier safe, and any other word is refused with the flag left as it was.
 */
#include "app/on_exit_option.h"

namespace tavelor {

ProgramOption onExitOption(bool &safe) {
  return {"on-exit", "keep|safe",
          "what the card holds at the end: keep its last outputs (default), or safe: 0 V and "
          "every line low",
          [&safe](const std::string &value) -> std::optional<std::string> {
            if (value != "keep" && value != "safe")
              return "--on-exit takes keep or safe";
            safe = value == "safe";
            return std::nullopt;
          }};
}

} // namespace tavelor
