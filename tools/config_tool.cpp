/*
 * Runs one command of the configuration tool per call and reports it as text and an exit code.
 * runConfigTool sorts the arguments into options and words, checks the number of operands and
 * hands over to show, exportJson, check or importJson. Show and export get their image through
 * readImageFile, check takes the raw file with its faults, and import reads JSON, builds the image
 * and writes it last. Results go to the output stream, while errors, notes and warnings go to the
 * error stream.
 */
#include "config_tool.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <istream>
#include <iterator>
#include <optional>
#include <ostream>

#include "config_faults.h"
#include "config_json.h"
#include "config_show.h"
#include "model/message_text.h"
#include "raw_config_file.h"

namespace tavelor {
namespace {

constexpr const char *kProgram = "tavelor-config";
// An exported file is some tens of kilobytes; far more is not one.
constexpr std::size_t kMaxJsonBytes = 1 << 20;

constexpr const char *kHelp =
    "Usage: tavelor-config COMMAND [ARGUMENTS]\n"
    "The methods and card settings of a Tavelor configuration file as text.\n"
    "\n"
    "Commands:\n"
    "  show [FILE]        the methods in the Methods menu's numbering, their names\n"
    "                     and texts, direction, output mode, the current method,\n"
    "                     the interface address and the calibration factors\n"
    "  export [FILE]      the whole file as JSON on standard output\n"
    "  import JSON FILE   write FILE from JSON (\"-\" reads standard input), as the\n"
    "                     program writes it: through its link, keeping its owner\n"
    "  check [FILE]       list, one line each, what in FILE breaks the rules\n"
    "\n"
    "Options:\n"
    "  -h, --help         show this help and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "FILE defaults to ./korvent.ini.\n"
    "Exit status: 0 done, 1 bad input (the reason on one line), 2 wrong use.\n";

constexpr const char *kUsage = "Usage: tavelor-config show|export|check [FILE]\n"
                               "       tavelor-config import JSON FILE\n"
                               "Try \"tavelor-config --help\".\n";

// Every message passes through messageText: paths, arguments and keys are outside bytes.
int usageError(std::ostream &err, const std::string &problem) {
  err << kProgram << ": " << messageText(problem) << '\n' << kUsage;
  return kToolUsage;
}

// A reason may quote what a file held (a key, a text): a line of the terminal, not the file.
constexpr std::size_t kMaxReasonBytes = 400;

// Returns the exit code so that a command can end with it in one statement; helpers that return an
// optional drop it and give nothing, and their caller returns kToolBadInput itself.
int badInput(std::ostream &err, const std::string &reason) {
  err << kProgram << ": " << messageText(reason, kMaxReasonBytes) << '\n';
  return kToolBadInput;
}

// The file as the program would load it: a short one is refused, a long one read as far as
// its first image.
std::optional<RawConfigFile> readImageFile(const std::string &path, std::ostream &err) {
  RawReadResult read = readRawConfigFile(path);
  if (!read.file) {
    badInput(err, read.error);
    return std::nullopt;
  }
  // Show and export convert the bytes to an image, so a file too short to hold one has to stop
  // here.
  if (!read.file->holdsImage()) {
    badInput(err, path + " holds " + std::to_string(read.file->size) +
                      " bytes; a configuration file holds " + std::to_string(kConfigImageSize));
    return std::nullopt;
  }
  // The note goes to the error stream, so exported JSON on standard output stays parseable.
  if (read.file->size > kConfigImageSize)
    err << kProgram << ": note: " << messageText(path) << " holds " << read.file->size
        << " bytes; only the first " << kConfigImageSize << " are read\n";
  return read.file;
}

int show(const std::string &path, std::ostream &out, std::ostream &err) {
  const std::optional<RawConfigFile> file = readImageFile(path, err);
  if (!file)
    return kToolBadInput;
  // showConfig puts the title out unchanged, so the path must be made printable here.
  out << showConfig(imageFromBytes(file->bytes), messageText(path));
  return kToolOk;
}

int exportJson(const std::string &path, std::ostream &out, std::ostream &err) {
  const std::optional<RawConfigFile> file = readImageFile(path, err);
  if (!file)
    return kToolBadInput;
  out << exportConfigJson(imageFromBytes(file->bytes)).dump(2) << '\n';
  return kToolOk;
}

int check(const std::string &path, std::ostream &out, std::ostream &err) {
  // A file too short for an image still reaches fileFaults here, where show and export would
  // refuse it.
  const RawReadResult read = readRawConfigFile(path);
  if (!read.file)
    return badInput(err, read.error);
  const std::vector<std::string> faults = fileFaults(*read.file);
  const std::string shown = messageText(path);
  for (const std::string &fault : faults)
    out << shown << ": " << fault << '\n';
  if (faults.empty())
    out << shown << ": no faults\n";
  return faults.empty() ? kToolOk : kToolBadInput;
}

std::optional<std::string> readJsonText(const std::string &source, std::istream &in,
                                        std::ostream &err) {
  std::ifstream file;
  std::istream *stream = &in;
  if (source != "-") {
    file.open(source, std::ios::binary);
    if (!file) {
      badInput(err, "cannot open " + source + ": " + std::strerror(errno));
      return std::nullopt;
    }
    stream = &file;
  }
  std::string text;
  char buffer[4096];
  // Clears an older error, so that a failed read without its own errno is reported as EIO and not
  // as something unrelated.
  errno = 0;
  // The last block is normally short, so read fails while gcount still counts its bytes: 5000
  // bytes arrive as 4096 and 904, and the next try gives 0 and ends the loop.
  while (stream->read(buffer, sizeof buffer) || stream->gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(stream->gcount()));
    // Checked after each block, so the text in memory never passes the limit by more than 4096
    // bytes.
    if (text.size() > kMaxJsonBytes) {
      badInput(err, source + " is larger than any exported configuration");
      return std::nullopt;
    }
  }
  // The end of the input sets eof and fail as well, so only bad tells a real read error.
  if (stream->bad()) {
    const int error = errno != 0 ? errno : EIO;
    badInput(err, "cannot read " + (source == "-" ? std::string("standard input") : source) + ": " +
                      std::strerror(error));
    return std::nullopt;
  }
  return text;
}

int importJson(const std::string &source, const std::string &path, std::istream &in,
               std::ostream &err) {
  const std::optional<std::string> text = readJsonText(source, in, err);
  if (!text)
    return kToolBadInput;
  // Nothing is written before the whole JSON has become an image, so bad JSON leaves FILE
  // untouched.
  const ImportOutcome outcome = importConfigJson(*text);
  if (!outcome.image)
    return badInput(err, (source == "-" ? std::string("standard input") : source) + ": " +
                             outcome.error);
  for (const std::string &warning : outcome.warnings)
    err << kProgram << ": warning: " << messageText(path + ": " + warning) << '\n';
  const ConfigResult written = writeConfigImage(path, imageBytes(*outcome.image));
  if (!written.ok())
    return badInput(err, "cannot write " + path + ": " + written.reason + " (error " +
                             std::to_string(written.error) + ")");
  return kToolOk;
}

} // namespace

int runConfigTool(const std::vector<std::string> &args, std::istream &in, std::ostream &out,
                  std::ostream &err) {
  std::vector<std::string> words;
  bool optionsEnd = false;
  for (const std::string &arg : args) {
    // Only the first "--" is taken; after it "-x.json" or a second "--" counts as a word.
    if (!optionsEnd && arg == "--") {
      optionsEnd = true;
    } else if (!optionsEnd && (arg == "--help" || arg == "-h")) {
      // Help and version act as soon as they are met, so words before them are not checked; an
      // unknown option before them is reported first.
      out << kHelp;
      return kToolOk;
    } else if (!optionsEnd && arg == "--version") {
      out << kProgram << " " << TAVELOR_VERSION << '\n';
      return kToolOk;
    } else if (!optionsEnd && arg.size() > 1 && arg[0] == '-') {
      // A lone "-" has size 1 and goes on as a word, which import needs for standard input.
      return usageError(err, "unknown option \"" + arg + "\"");
    } else {
      words.push_back(arg);
    }
  }
  if (words.empty())
    return usageError(err, "no command given");

  const std::string &command = words[0];
  const std::size_t operands = words.size() - 1;
  if (command == "show" || command == "export" || command == "check") {
    if (operands > 1)
      return usageError(err, command + " takes at most one FILE");
    const std::string path = operands == 1 ? words[1] : std::string("korvent.ini");
    if (command == "show")
      return show(path, out, err);
    if (command == "export")
      return exportJson(path, out, err);
    return check(path, out, err);
  }
  if (command == "import") {
    // FILE has no default here, unlike for the other commands, so import writes only to a file
    // that was named.
    if (operands != 2)
      return usageError(err, "import takes a JSON file and a FILE");
    return importJson(words[1], words[2], in, err);
  }
  return usageError(err, "unknown command \"" + command + "\"");
}

} // namespace tavelor
