#pragma once
// The control socket's options as entries of a program's command line.
#include <vector>

#include "app/program_options.h"
#include "remote/socket_options.h"

namespace tavelor {

// --socket PATH and --socket-group GROUP, filling `socket` as they are read; checked after the
// command line by finishSocketOptions.
void addSocketOptions(std::vector<ProgramOption> &options, SocketOptions &socket);

} // namespace tavelor
