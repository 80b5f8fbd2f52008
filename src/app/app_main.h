#pragma once
// Start-up, message loop and shutdown, shared by both programs; they differ only in the card.
#include <string>
#include <vector>

#include "app/app_parts.h"

class QApplication;

namespace tavelor {

// The command line after the program's name.
std::vector<std::string> argumentsOf(int argc, char **argv);

// Returns the process's exit code: 0 after Exit or close, the error number after a failed
// read of the configuration file, 1 when beforeCardAccess ends it.
int runTavelor(QApplication &app, AppParts parts);

} // namespace tavelor
