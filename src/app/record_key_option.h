#pragma once
// --record-key FILE, the same in every program: the run record's chain is sealed with the
// Ed25519 private key in FILE (made by `tavelor-record keygen`).  A key that cannot be used
// ends the program at its start: running on without the seals asked for would pass for
// sealing.
#include <memory>
#include <string>

#include "app/program_options.h"

namespace tavelor {

class SealKey;

// Sets `path` from the option's value.
ProgramOption recordKeyOption(std::string &path);

// The key at `path`, read before anything starts; none for an empty path.  A key that cannot
// be used gives one line on stderr, naming the file and why, and false: the program then
// ends with kExitUsage.
bool loadRecordKey(const char *program, const std::string &path,
                   std::shared_ptr<const SealKey> &key);

} // namespace tavelor
