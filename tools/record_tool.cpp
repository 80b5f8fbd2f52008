#include "record_tool.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <istream>
#include <ostream>

#include "config_tool.h"
#include "fd_input.h"
#include "model/message_text.h"
#include "record_csv.h"
#include "record_lines.h"
#include "record_summary.h"
#include "regular_input.h"

namespace tavelor {
namespace {

constexpr const char *kHelp =
    "Usage: tavelor-record COMMAND FILE\n"
    "A Tavelor run record (records/*.jsonl beside korvent.ini) for reading.\n"
    "\n"
    "Commands:\n"
    "  summary FILE   runs, cycles completed, valve steps, speed changes, the\n"
    "                 lateness of the cycle's steps, the volume pumped, the events\n"
    "                 lost and what the figures miss\n"
    "  csv FILE       one row per event in fixed columns, for spreadsheets\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "A damaged line is reported with its line number and left out; the rest is read.\n"
    "Exit status: 0 done, 1 bad input (an unreadable file or damaged lines),\n"
    "2 wrong use.\n";

constexpr const char *kUsage = "Usage: tavelor-record summary|csv FILE\n"
                               "Try \"tavelor-record --help\".\n";

int cannotRead(std::ostream &err, const std::string &path, const std::string &why) {
  err << "tavelor-record: cannot read " << messageText(path) << ": " << messageText(why) << '\n';
  return kToolBadInput;
}

} // namespace

int runRecordTool(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    out << kHelp;
    return kToolOk;
  }
  if (args.size() == 1 && args[0] == "--version") {
    out << "tavelor-record " << TAVELOR_VERSION << '\n';
    return kToolOk;
  }
  if (args.size() != 2 || (args[0] != "summary" && args[0] != "csv")) {
    err << "tavelor-record: "
        << (args.empty()       ? std::string("a command is needed")
            : args.size() != 2 ? "a command and one FILE are needed"
                               : "unknown command " + messageText(args[0], 80))
        << '\n'
        << kUsage;
    return kToolUsage;
  }
  const std::string &path = args[1];
  const RegularInput file = openRegularFile(path);
  if (file.fd < 0)
    return cannotRead(err, path, file.error);
  FdInputBuf buffer(file.fd);
  std::istream in(&buffer);
  RecordReadCounts counts;
  if (args[0] == "summary") {
    RecordSummary summary;
    counts = readRecordEvents(in, path, err,
                              [&](const nlohmann::json &event, std::string_view, long long line) {
                                summary.take(event, line);
                              });
    if (!in.bad())
      printSummary(out, summary, counts.refused);
  } else {
    writeCsvHeader(out);
    counts = readRecordEvents(in, path, err,
                              [&](const nlohmann::json &event, std::string_view line, long long) {
                                writeCsvRow(out, event, line);
                              });
  }
  const int readError = errno;
  ::close(file.fd);
  if (in.bad())
    return cannotRead(err, path, std::strerror(readError != 0 ? readError : EIO));
  return counts.refused > 0 ? kToolBadInput : kToolOk;
}

} // namespace tavelor
