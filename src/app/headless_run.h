#pragma once
// Start-up, event loop and shutdown of the program without a screen: the same controller,
// station and remote control as the window programs, with the headless view.
#include "app/app_parts.h"

class QCoreApplication;

namespace tavelor {

// Returns the process's exit code as runTavelor does: 0 after the loop ends, the error number
// after a failed read of the configuration file, 1 when beforeCardAccess ends it.
int runHeadless(QCoreApplication &app, AppParts parts);

} // namespace tavelor
