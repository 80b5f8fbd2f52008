#pragma once
// --on-exit keep|safe, the same in every program: what the card holds when the program ends.
// keep (the default) leaves the pump on its last output; safe writes 0 V and every line low.
#include "app/program_options.h"

namespace tavelor {

// Sets `safe` from the option's value.
ProgramOption onExitOption(bool &safe);

} // namespace tavelor
