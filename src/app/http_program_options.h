#pragma once
// The page's options as entries of a program's command line.
#include <vector>

#include "app/program_options.h"
#include "web/web_options.h"

namespace tavelor {

// --http ADDR:PORT, --http-cert FILE and --http-key FILE, filling `options` as they are read.
void addHttpOptions(std::vector<ProgramOption> &options, WebOptions &web);

// The options as a whole, as main() checks them before anything starts: false, after one
// line on stderr naming `program`, when they cannot be served (the exit code is then 2).
bool webOptionsUsable(const WebOptions &web, const char *program);

} // namespace tavelor
