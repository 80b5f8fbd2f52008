#pragma once
// What the program does with its configuration file from start-up to the first cycle ticks,
// through the controller without a window: the Methods menu labels, set-up's card writes and
// probe, the chart, a Run with two ticks, next speed, fast rotation and the valve steps.  Each
// step checks what must hold after it and stops the run when it does not.
#include <string>

#include "model/records.h"

namespace tavelor::fuzz {

// One start-up directory for the whole run, in memory when the system has one.
const std::string &fuzzDirectory();
// Stores `image` as the directory's korvent.ini, byte for byte.
void writeStartupFile(const std::string &startupDirectory, const ConfigImage &image);

// `startupDirectory` holds a korvent.ini of 6326 bytes or more.
void runStartup(const std::string &startupDirectory);

} // namespace tavelor::fuzz
