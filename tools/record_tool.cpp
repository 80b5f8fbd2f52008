#include "record_tool.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <ostream>

#include "config_tool.h"
#include "record_csv.h"
#include "record_lines.h"
#include "record_summary.h"

namespace tavelor {
namespace {

constexpr const char *kHelp =
    "Usage: tavelor-record COMMAND FILE\n"
    "A Tavelor run record (records/*.jsonl beside korvent.ini) for reading.\n"
    "\n"
    "Commands:\n"
    "  summary FILE   runs, cycles completed, valve steps, speed changes, the lateness of\n"
    "                 the cycle's steps, the volume pumped and the events lost\n"
    "  csv FILE       one row per event in fixed columns, for spreadsheets\n"
    "\n"
    "A damaged line is reported with its line number and left out; the rest is read.\n"
    "Exit status: 0 done, 1 bad input (an unreadable file or damaged lines), 2 wrong use.\n";

constexpr const char *kUsage = "Usage: tavelor-record summary|csv FILE\n"
                               "Try \"tavelor-record --help\".\n";

} // namespace

int runRecordTool(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    out << kHelp;
    return kToolOk;
  }
  if (args.size() != 2 || (args[0] != "summary" && args[0] != "csv")) {
    err << "tavelor-record: "
        << (args.empty() ? std::string("a command is needed")
                         : args.size() != 2 ? "a command and one FILE are needed"
                                            : "unknown command " + args[0])
        << '\n'
        << kUsage;
    return kToolUsage;
  }
  const std::string &path = args[1];
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    err << "tavelor-record: cannot read " << path << ": " << std::strerror(errno) << '\n';
    return kToolBadInput;
  }
  RecordReadCounts counts;
  if (args[0] == "summary") {
    RecordSummary summary;
    counts = readRecordEvents(in, path, err,
                              [&](const nlohmann::json &event) { summary.take(event); });
    printSummary(out, summary, counts.refused);
  } else {
    writeCsvHeader(out);
    counts = readRecordEvents(in, path, err,
                              [&](const nlohmann::json &event) { writeCsvRow(out, event); });
  }
  if (in.bad()) {
    err << "tavelor-record: cannot read " << path << ": " << std::strerror(errno) << '\n';
    return kToolBadInput;
  }
  return counts.refused > 0 ? kToolBadInput : kToolOk;
}

} // namespace tavelor
