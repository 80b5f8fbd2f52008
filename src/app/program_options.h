#pragma once
// The command line of the programs: long options taken as "--name value" or "--name=value",
// -h/--help and --version answered before anything else starts (no display, no card).  Each
// program lists its own options; an option is a name, the word its value is shown as, one
// line of help, and what to do with the value.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavelor {

inline constexpr int kExitUsage = 2; // a wrong command line, and nothing else

struct ProgramOption {
  std::string name;      // without the leading "--"
  std::string valueName; // how the help shows the value, e.g. "FILE"; empty: takes no value
  std::string help;      // one line
  // Takes the value; returns why it is refused, or nothing.  A flag is called with "".
  std::function<std::optional<std::string>(const std::string &value)> take;
  bool emptyAllowed = false; // an empty value is refused unless the option says otherwise
};

struct ProgramInfo {
  std::string name;    // as it is started, e.g. "tavelor-sim"
  std::string summary; // one line under the usage line
  std::vector<ProgramOption> options;
  // Options of the window toolkit itself, each with a value ("-geometry 1024x768+0+0"),
  // passed on to it as they stand; every other argument is the program's.
  std::vector<std::string> toolkitOptions = {};
};

enum class CommandLine { kRun, kHelp, kVersion, kWrongUse };

struct ParsedCommandLine {
  CommandLine outcome = CommandLine::kRun;
  std::string error;                         // kWrongUse: what is wrong, one line
  std::vector<std::string> toolkitArgs = {}; // kRun: for the toolkit, in their order
};

// `args` are the arguments after the program's name.  Reads them in order; the first wrong
// one ends the reading.  --help or --version anywhere wins over the rest.
ParsedCommandLine parseCommandLine(const ProgramInfo &program,
                                   const std::vector<std::string> &args);

std::string helpText(const ProgramInfo &program);
std::string versionText(const ProgramInfo &program);

// What main() does with the command line: prints help or version on stdout and gives 0,
// prints a wrong use on stderr and gives 2, or gives nothing when the program is to run.
// `toolkitArgs`, when given, receives the arguments for the window toolkit.
std::optional<int> answerCommandLine(const ProgramInfo &program, int argc, char **argv,
                                     std::vector<std::string> *toolkitArgs = nullptr);

} // namespace tavelor
