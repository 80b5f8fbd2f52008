#include "record_tool.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <istream>
#include <iterator>
#include <optional>
#include <ostream>

#include "config_tool.h"
#include "fd_input.h"
#include "model/message_text.h"
#include "model/seal_key.h"
#include "record_csv.h"
#include "record_lines.h"
#include "record_summary.h"
#include "record_verify.h"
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
    "  verify [--key PUBLIC.pem] FILE...\n"
    "                 whether each record is as written: the first line that breaks\n"
    "                 its chain; with the key, its seals, and the lines after the\n"
    "                 last seal, which no seal covers\n"
    "  keygen PRIVATE.pem PUBLIC.pem\n"
    "                 a new key pair for --record-key, the private key mode 0600\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "A damaged line is reported with its line number and left out; the rest is read.\n"
    "Exit status: 0 done, 1 bad input (an unreadable file or damaged lines; a\n"
    "record that does not verify; no key made), 2 wrong use.\n";

constexpr const char *kUsage = "Usage: tavelor-record summary|csv FILE\n"
                               "       tavelor-record verify [--key PUBLIC.pem] FILE...\n"
                               "       tavelor-record keygen PRIVATE.pem PUBLIC.pem\n"
                               "Try \"tavelor-record --help\".\n";

int cannotRead(std::ostream &err, const std::string &path, const std::string &why) {
  err << "tavelor-record: cannot read " << messageText(path) << ": " << messageText(why) << '\n';
  return kToolBadInput;
}

int wrongUse(std::ostream &err, const std::string &what) {
  err << "tavelor-record: " << what << '\n' << kUsage;
  return kToolUsage;
}

// Reads a small file whole (a key).
bool readSmallFile(const std::string &path, std::string &text, std::string &why) {
  const RegularInput file = openRegularFile(path);
  if (file.fd < 0) {
    why = file.error;
    return false;
  }
  FdInputBuf buffer(file.fd);
  std::istream in(&buffer);
  text.assign(std::istreambuf_iterator<char>(in), {});
  const int readError = errno;
  ::close(file.fd);
  if (in.bad()) {
    why = std::strerror(readError != 0 ? readError : EIO);
    return false;
  }
  return true;
}

int verifyCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
  std::optional<std::string> keyPem;
  std::size_t first = 1;
  if (args.size() > 1 && (args[1] == "--key" || args[1].rfind("--key=", 0) == 0)) {
    std::string keyPath = args[1].size() > 5 ? args[1].substr(6) : std::string();
    first = 2;
    if (args[1] == "--key" && args.size() > 2)
      keyPath = args[first++];
    if (keyPath.empty())
      return wrongUse(err, "--key needs a value (PUBLIC.pem)");
    std::string text, why;
    if (!readSmallFile(keyPath, text, why))
      return cannotRead(err, keyPath, why);
    keyPem = std::move(text);
  }
  if (first >= args.size())
    return wrongUse(err, "verify needs a FILE");
  bool allOk = true;
  for (std::size_t i = first; i < args.size(); ++i) {
    const RecordVerification result = verifyRecord(args[i], keyPem);
    if (result.ok()) {
      out << messageText(args[i]) << ": " << messageText(result.summary()) << '\n';
    } else {
      allOk = false;
      err << "tavelor-record: " << messageText(args[i]) << ": " << messageText(result.summary())
          << '\n';
    }
  }
  return allOk ? kToolOk : kToolBadInput;
}

int keygenCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
  if (args.size() != 3)
    return wrongUse(err, "keygen needs PRIVATE.pem and PUBLIC.pem");
  if (args[1] == args[2])
    return wrongUse(err, "keygen needs two files, not one");
  if (const std::optional<std::string> problem = generateSealKeys(args[1], args[2])) {
    err << "tavelor-record: no key made: " << messageText(*problem) << '\n';
    return kToolBadInput;
  }
  out << "private key (for --record-key, mode 0600): " << messageText(args[1]) << '\n'
      << "public key (for verify --key): " << messageText(args[2]) << '\n';
  return kToolOk;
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
  if (!args.empty() && args[0] == "verify")
    return verifyCommand(args, out, err);
  if (!args.empty() && args[0] == "keygen")
    return keygenCommand(args, out, err);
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
