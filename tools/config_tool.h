#pragma once
// The tavelor-config command line: show, export, import and check.  Exit codes: 0 done,
// 1 bad input (the reason on one line of the error stream), 2 wrong use.
#include <iosfwd>
#include <string>
#include <vector>

namespace tavelor {

inline constexpr int kToolOk = 0;
inline constexpr int kToolBadInput = 1;
inline constexpr int kToolUsage = 2;

// `args` are the arguments after the program's name; `in` is read for "import -".
int runConfigTool(const std::vector<std::string> &args, std::istream &in, std::ostream &out,
                  std::ostream &err);

} // namespace tavelor
