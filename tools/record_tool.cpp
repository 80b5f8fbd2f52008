/*
 * Runs one command over its arguments, with results on `out`, complaints on `err` and the exit
 * status as the return value. The commands report, plot, verify and keygen go to functions of
 * their own, which get the whole argument list, command word included, and the usage text. The
 * commands summary and csv are done here: readRecordFile hands events to a callback and fills the
 * counts, and both its status and those counts decide what is returned.
 */
#include "record_tool.h"

#include <ostream>

#include "config_tool.h"
#include "model/message_text.h"
#include "model/seal_key.h"
#include "record_csv.h"
#include "record_file.h"
#include "record_report_command.h"
#include "record_summary.h"
#include "record_chain_commands.h"

namespace tavelor {
namespace {

constexpr const char *kHelp =
    "Usage: tavelor-record COMMAND FILE [OPTION...]\n"
    "A Tavelor run record (records/*.jsonl beside korvent.ini) for reading.\n"
    "\n"
    "Commands:\n"
    "  summary FILE   runs, cycles completed, valve steps, speed changes, the\n"
    "                 lateness of the cycle's steps, the volume pumped, the events\n"
    "                 lost and what the figures miss\n"
    "  csv FILE       one row per event in fixed columns, for spreadsheets\n"
    "  report FILE [--run N] [--key PUBLIC.pem] [--out report.html]\n"
    "                 a page for each run, for a browser to show and print: the\n"
    "                 station, who started and stopped it, the method at Run, the\n"
    "                 cycles and the volume, every action and alarm, the late steps,\n"
    "                 the plot, and whether the record's chain and seals verify\n"
    "  plot FILE [--run N] [--out run.svg]\n"
    "                 the plot alone, as SVG: speed in volts and in the method's\n"
    "                 unit, the valves' steps and positions, the volume pumped\n"
    "  verify [--key PUBLIC.pem] FILE...\n"
    "                 whether each record is as written: the first line that breaks\n"
    "                 its chain; with the key, its seals, and the lines after the\n"
    "                 last seal, which no seal covers\n"
    "  keygen PRIVATE.pem PUBLIC.pem\n"
    "                 a new key pair for --record-key, the private key mode 0600\n"
    "\n"
    "Options:\n"
    "  --run N        the Nth run only, as the summary counts them (from 1)\n"
    "  --out FILE     write to FILE (else to standard output)\n"
    "  --key FILE     report: the public key (PEM) that the seals are checked with\n"
    "  -h, --help     show this help and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "A damaged line is reported with its line number and left out; the rest is read.\n"
    "Exit status: 0 done, 1 bad input (an unreadable file or damaged lines; a\n"
    "record that does not verify; no key made), 2 wrong use.\n";

constexpr const char *kUsage = "Usage: tavelor-record summary|csv|report|plot FILE\n"
                               "       tavelor-record verify [--key PUBLIC.pem] FILE...\n"
                               "       tavelor-record keygen PRIVATE.pem PUBLIC.pem\n"
                               "Try \"tavelor-record --help\".\n";

} // namespace

int runRecordTool(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
  // Help and version count only as the sole argument: `--help summary` has two, so it falls
  // through to the check further down and is told as an unknown command.
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    out << kHelp;
    return kToolOk;
  }
  if (args.size() == 1 && args[0] == "--version") {
    out << "tavelor-record " << TAVELOR_VERSION << '\n';
    return kToolOk;
  }
  if (!args.empty() && (args[0] == "report" || args[0] == "plot"))
    return runReportCommand(args, out, err, kUsage);
  if (!args.empty() && args[0] == "verify")
    return verifyCommand(args, out, err, kUsage);
  if (!args.empty() && args[0] == "keygen")
    return keygenCommand(args, out, err, kUsage);
  // Exactly two arguments is a rule for summary and csv alone, so the commands with options have
  // to branch off before this point.
  if (args.size() != 2 || (args[0] != "summary" && args[0] != "csv")) {
    // The count is judged before the name: `foo` alone is told that a command and one FILE are
    // needed, and only `foo x` gets the unknown command message.
    err << "tavelor-record: "
        << (args.empty()       ? std::string("a command is needed")
            : args.size() != 2 ? "a command and one FILE are needed"
                               : "unknown command " + messageText(args[0], 80))
        << '\n'
        << kUsage;
    return kToolUsage;
  }
  const std::string &path = args[1];
  RecordReadCounts counts;
  int status;
  if (args[0] == "summary") {
    RecordSummary summary;
    status = readRecordFile(
        path, err,
        [&](const nlohmann::json &event, std::string_view, long long line) {
          summary.take(event, line);
        },
        counts);
    // Nothing is printed when the read fails, since the figures would cover only a part of the
    // file.
    if (status == kToolOk)
      printSummary(out, summary, counts.refused);
  } else {
    // Rows go out from inside the read, so those written before a failure stay in the output. The
    // header is a callback too, which leaves its moment to readRecordFile.
    status = readRecordFile(
        path, err,
        [&](const nlohmann::json &event, std::string_view line, long long) {
          writeCsvRow(out, event, line);
        },
        counts, [&] { writeCsvHeader(out); });
  }
  if (status != kToolOk)
    return status;
  // Refused lines do not hold back the output, but they do change the status: a summary printed in
  // full with one line refused still returns kToolBadInput.
  return counts.refused > 0 ? kToolBadInput : kToolOk;
}

} // namespace tavelor
