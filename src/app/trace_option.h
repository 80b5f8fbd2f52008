#pragma once
// --trace FILE, the same in both programs.
#include <string>

#include "app/program_options.h"

namespace tavelor {

// Sets `path` to the option's value (an empty one is refused).
ProgramOption traceOption(std::string &path);

} // namespace tavelor
