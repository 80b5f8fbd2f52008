/*
 * Describes --trace, whose callback stores the file name through the reference, so `path` must
 * outlive the option.
 */
#include "app/trace_option.h"

namespace tavelor {

ProgramOption traceOption(std::string &path) {
  return {"trace", "FILE", "write every card access to FILE, one line each",
          [&path](const std::string &value) -> std::optional<std::string> {
            path = value;
            return std::nullopt;
          }};
}

} // namespace tavelor
