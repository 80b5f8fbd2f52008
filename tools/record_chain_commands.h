#pragma once
// tavelor-record's commands on the record's chain: verify and keygen.
#include <iosfwd>
#include <string>
#include <vector>

namespace tavelor {

// `args` from the command's name on; `usage` is the tool's short usage, shown on wrong use.
int verifyCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err,
                  const char *usage);
int keygenCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err,
                  const char *usage);

} // namespace tavelor
