#pragma once
// The tavelor-record command line: summary and csv of a run record.  Exit codes: 0 done,
// 1 bad input (a file that cannot be read, or damaged lines, each reported on its own line of
// the error stream, the rest read all the same), 2 wrong use.
#include <iosfwd>
#include <string>
#include <vector>

namespace tavelor {

int runRecordTool(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);

} // namespace tavelor
