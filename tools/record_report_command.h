#pragma once
// tavelor-record report and plot: the command line, the record read into its runs, and the
// page or the drawing written out.  Exit codes as for the other commands; a record without a
// run, or a --run beyond its runs, is one line and 1.
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "record_report.h"

namespace tavelor {

// What the report states of the chain and the seals of `path`, checked against the public
// key in the file `publicKey` when one is given.
ReportVerification verifyForReport(const std::string &path,
                                   const std::optional<std::string> &publicKey);

// `args` begins with "report" or "plot"; `usage` is the tool's usage lines.
int runReportCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err,
                     const char *usage);

} // namespace tavelor
