#pragma once
// The options of the real-ports program.  It has none of its own yet beyond help and version;
// a new one is an entry in tavelorProgram that fills a field here.
#include "app/program_options.h"

namespace tavelor {

struct TavelorOptions {};

ProgramInfo tavelorProgram(TavelorOptions &options);

} // namespace tavelor
