/*
 * Carries out the report and plot commands from arguments to written output. runReportCommand has
 * parseOptions read the arguments, feeds the record event by event into RecordRuns, narrows the
 * runs to the one asked for, and turns them into text with runReport or standalonePlot. Only when
 * the text is whole does writeOut send it to the stream or the file. A step that fails ends the
 * command with its exit code, so no output is begun before that. For a report the record's path
 * also goes to verifyForReport.
 */
#include "record_report_command.h"

#include <cstdint>
#include <ostream>
#include <span>
#include <utility>

#include "config_tool.h"
#include "model/atomic_file.h"
#include "model/message_text.h"
#include "record_file.h"
#include "record_plot.h"
#include "record_runs.h"
#include "record_verify.h"

namespace tavelor {
namespace {

// Without `out` the text goes to the output stream. `key` is filled only for a report, since
// parseOptions refuses --key for a plot.
struct ReportOptions {
  bool report = true; // else the plot
  std::string file;
  std::optional<long long> run;
  std::optional<std::string> out;
  std::optional<std::string> key;
};

// The options in any order after the command; empty when they are wrong, with why in `why`.
std::optional<ReportOptions> parseOptions(const std::vector<std::string> &args, std::string &why) {
  ReportOptions options;
  // `args` must not be empty, as its first word is read unchecked; any word but "report" means the
  // plot. An option given twice keeps its last value.
  options.report = args[0] == "report";
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string &a = args[i];
    const bool takesValue = a == "--run" || a == "--out" || (options.report && a == "--key");
    // This check lets the branches below step to args[++i] without testing the end again. The
    // value is taken whatever it looks like: after --out, "--run" is a file name.
    if (takesValue && i + 1 >= args.size()) {
      why = a + " needs a value";
      return std::nullopt;
    }
    if (a == "--run") {
      const std::string &n = args[++i];
      long long value = 0;
      // At most nine digits, so stoll below cannot overflow or meet a character it does not know.
      // "007" gives 7, while "0", "-1" and "+3" are refused.
      bool digits = !n.empty() && n.size() <= 9;
      for (const char c : n)
        digits = digits && c >= '0' && c <= '9';
      if (digits)
        value = std::stoll(n);
      if (!digits || value < 1) {
        why = "--run needs a run's number from 1, not " + messageText(n, 40);
        return std::nullopt;
      }
      options.run = value;
    } else if (a == "--out") {
      options.out = args[++i];
    } else if (options.report && a == "--key") {
      // A lone "-" is let through the next test and becomes the FILE.
      options.key = args[++i];
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      why = "unknown option " + messageText(a, 80);
      return std::nullopt;
    } else if (options.file.empty()) {
      options.file = a;
    } else {
      why = "one FILE is needed";
      return std::nullopt;
    }
  }
  if (options.file.empty())
    why = "a FILE is needed";
  return options.file.empty() ? std::nullopt : std::optional(options);
}

int writeOut(const ReportOptions &options, const std::string &text, std::ostream &out,
             std::ostream &err) {
  if (!options.out) {
    out << text;
    return kToolOk;
  }
  // The span only views the bytes of `text`, which must stay unchanged until the call returns.
  const ConfigResult written = writeFileAtomically(
      *options.out, std::span(reinterpret_cast<const std::uint8_t *>(text.data()), text.size()));
  if (written.ok())
    return kToolOk;
  err << "tavelor-record: cannot write " << messageText(*options.out) << ": "
      << messageText(written.reason) << '\n';
  return kToolBadInput;
}

} // namespace

// The braces fill text, ok and checked in that order. A key file that cannot be read counts as a
// failed check, not as an unchecked record, and verifyRecord is then not called. The outcome
// appears only in the page; the command's exit code does not depend on it.
ReportVerification verifyForReport(const std::string &path,
                                   const std::optional<std::string> &keyPath) {
  std::optional<std::string> keyPem;
  if (keyPath) {
    std::string text, why;
    if (!readSmallFile(*keyPath, text, why))
      return {"the key " + *keyPath + " cannot be read: " + why, false, true};
    keyPem = std::move(text);
  }
  const RecordVerification verified = verifyRecord(path, keyPem);
  return {verified.summary(), verified.ok(), true};
}

int runReportCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err,
                     const char *usage) {
  std::string why;
  const std::optional<ReportOptions> options = parseOptions(args, why);
  if (!options) {
    err << "tavelor-record: " << why << '\n' << usage;
    return kToolUsage;
  }
  RecordRuns collected;
  RecordReadCounts counts;
  const int status = readRecordFile(
      options->file, err,
      [&](const nlohmann::json &event, std::string_view line, long long number) {
        collected.take(event, line, number);
      },
      counts);
  if (status != kToolOk)
    return status;
  // finish also closes a run still open at the record's end, so it must come after the reading and
  // before the count.
  std::vector<RecordedRun> runs = collected.finish();
  // Counted before --run cuts the list to one, because the page headings and the message below
  // name the record's own number of runs.
  const std::size_t total = runs.size();
  if (runs.empty()) {
    err << "tavelor-record: " << messageText(options->file) << " holds no run\n";
    return kToolBadInput;
  }
  if (options->run) {
    if (static_cast<std::size_t>(*options->run) > total) {
      err << "tavelor-record: " << messageText(options->file) << " holds " << total
          << (total == 1 ? " run" : " runs") << ", not a run " << *options->run << '\n';
      return kToolBadInput;
    }
    // parseOptions has ensured a number from 1 and the test above one within the list, so run 2
    // takes index 1.
    runs = {std::move(runs[static_cast<std::size_t>(*options->run - 1)])};
  }
  std::string text;
  if (options->report) {
    ReportContext context;
    context.file = options->file;
    context.damaged = counts.refused;
    context.totalRuns = total;
    context.verification = verifyForReport(options->file, options->key);
    text = runReport(runs, context);
  } else {
    text = standalonePlot(runs);
  }
  const int written = writeOut(*options, text, out, err);
  if (written != kToolOk)
    return written;
  // Damaged lines make the command end with kToolBadInput even though the output has been written.
  return counts.refused > 0 ? kToolBadInput : kToolOk;
}

} // namespace tavelor
