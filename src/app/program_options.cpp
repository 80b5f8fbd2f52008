/*
 * Reads a program's command line against its own list of options and writes the help and version
 * texts. answerCommandLine gathers the arguments, has them parsed, and either prints an answer
 * with an exit code or lets the program run. The option callbacks are called during the parsing
 * itself, so the caller's settings are filled by the time it is told to run.
 */
#include "app/program_options.h"

#include <algorithm>
#include <cstdio>

#include "model/message_text.h"

#ifndef TAVELOR_VERSION
#error "TAVELOR_VERSION names the version the programs report"
#endif

namespace tavelor {

namespace {

// The pointer leads into program.options and holds only while that list is unchanged.
const ProgramOption *findOption(const ProgramInfo &program, const std::string &name) {
  const auto it = std::find_if(program.options.begin(), program.options.end(),
                               [&](const ProgramOption &o) { return o.name == name; });
  return it == program.options.end() ? nullptr : &*it;
}

constexpr std::size_t kHelpWidth = 79;

bool asksHelp(const std::string &arg) { return arg == "--help" || arg == "-h"; }

} // namespace

ParsedCommandLine parseCommandLine(const ProgramInfo &program,
                                   const std::vector<std::string> &args) {
  // Help and version are answered even after a wrong argument, as long as they come before
  // a "--" that ends the options.
  for (const std::string &arg : args) {
    // The scan looks at every argument up to here, so a "--help" standing as another option's
    // value still asks for help. No callback has run by then.
    if (arg == "--")
      break;
    if (asksHelp(arg))
      return {CommandLine::kHelp, {}};
    if (arg == "--version")
      return {CommandLine::kVersion, {}};
  }
  std::vector<std::string> toolkitArgs;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string &arg = args[i];
    if (arg == "--") {
      // A "--" may only come last, since the programs take no plain arguments.
      if (i + 1 < args.size())
        return {CommandLine::kWrongUse, "unexpected argument \"" + messageText(args[i + 1]) + "\""};
      break;
    }
    // Toolkit options are matched whole, before the "--" test that would refuse their single dash.
    // The value must be the next argument; "-geometry=800x600" is an unknown option.
    if (std::find(program.toolkitOptions.begin(), program.toolkitOptions.end(), arg) !=
        program.toolkitOptions.end()) {
      if (i + 1 >= args.size() || args[i + 1].empty())
        return {CommandLine::kWrongUse, arg + " needs a value"};
      toolkitArgs.push_back(arg);
      toolkitArgs.push_back(args[++i]);
      continue;
    }
    if (arg.rfind("--", 0) != 0)
      return {CommandLine::kWrongUse, (arg.size() > 1 && arg[0] == '-'
                                           ? "unknown option \"" + messageText(arg) + "\""
                                           : "unexpected argument \"" + messageText(arg) + "\"")};
    const std::size_t equals = arg.find('=');
    // In "--speed=4" the sign is at 7, so five characters from 2 on give "speed". Only the first
    // "=" splits; later ones belong to the value.
    const std::string name =
        arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    // The bare forms were answered by the scan above, so only "--help=..." and "--version=..."
    // come this far.
    if (name == "help" || name == "version")
      return {CommandLine::kWrongUse, "--" + name + " takes no value"};
    const ProgramOption *option = findOption(program, name);
    if (!option)
      return {CommandLine::kWrongUse, "unknown option \"--" + messageText(name) + "\""};
    std::string value;
    if (option->valueName.empty()) {
      if (equals != std::string::npos)
        return {CommandLine::kWrongUse, "--" + name + " takes no value"};
    } else if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // The next argument is the value whatever it looks like, even with leading dashes; the step
      // of i keeps it from being read as an option.
      value = args[++i];
    } else {
      return {CommandLine::kWrongUse, "--" + name + " needs a value (" + option->valueName + ")"};
    }
    // Catches both "--speed=" and an empty argument after "--speed".
    if (!option->valueName.empty() && value.empty() && !option->emptyAllowed)
      return {CommandLine::kWrongUse,
              "--" + name + " needs a value (" + option->valueName + "), not an empty one"};
    // Values are stored as they are read: when a later argument is wrong, the options before it
    // have already changed the caller's settings.
    if (option->take)
      if (std::optional<std::string> refused = option->take(value))
        return {CommandLine::kWrongUse, *refused};
  }
  return {CommandLine::kRun, {}, toolkitArgs};
}

namespace {

// Appends `words` to `text` after `line` (already `column` wide), on as many lines as `room`
// columns of words take; the lines after the first start with `column` blanks.
void appendWrapped(std::string &text, std::string line, std::size_t column, std::size_t room,
                   const std::string &words) {
  // Counts only the columns of words on the current line, not the left part. With a room of 10 and
  // 6 used, a word of 4 needs 6 + 1 + 4 = 11 and goes to the next line.
  std::size_t used = 0;
  for (std::size_t at = 0; at < words.size();) {
    std::size_t end = words.find(' ', at);
    if (end == std::string::npos)
      end = words.size();
    const std::string word = words.substr(at, end - at);
    // The test for used keeps a word longer than the room on a line of its own, uncut, instead of
    // leaving a blank line before it.
    if (used > 0 && used + 1 + word.size() > room) {
      text += line + "\n";
      line = std::string(column, ' ');
      used = 0;
    }
    line += (used > 0 ? " " : "") + word;
    used += (used > 0 ? 1 : 0) + word.size();
    at = end + 1;
  }
  // The last line is written here, so empty help still leaves its option's row.
  text += line + "\n";
}

} // namespace

std::string helpText(const ProgramInfo &program) {
  std::string text = "Usage: " + program.name + " [OPTION]...\n";
  appendWrapped(text, {}, 0, kHelpWidth, program.summary);
  text += "\nOptions:\n";
  std::vector<std::pair<std::string, std::string>> rows;
  for (const ProgramOption &o : program.options)
    rows.emplace_back("      --" + o.name + (o.valueName.empty() ? "" : " " + o.valueName), o.help);
  rows.emplace_back("  -h, --help", "show this help and exit");
  rows.emplace_back("      --version", "show the version and exit");
  std::size_t width = 0;
  for (const auto &row : rows)
    width = std::max(width, row.first.size());
  // Help runs on under its column, its lines kept within 79 columns.
  const std::size_t column = width + 2;
  // If "--on-exit keep|safe" is the widest entry, at 25 columns, help starts at 27 and has 52.
  // From column 59 on the room stays at 20, which also keeps the unsigned subtraction from
  // wrapping; beyond 59 lines may pass the width.
  const std::size_t room = column < kHelpWidth - 20 ? kHelpWidth - column : 20;
  for (const auto &[left, help] : rows)
    appendWrapped(text, left + std::string(column - left.size(), ' '), column, room, help);
  return text;
}

std::string versionText(const ProgramInfo &program) {
  return program.name + " " + TAVELOR_VERSION + "\n";
}

std::optional<int> answerCommandLine(const ProgramInfo &program, int argc, char **argv,
                                     std::vector<std::string> *toolkitArgs) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i)
    args.emplace_back(argv[i]);
  const ParsedCommandLine parsed = parseCommandLine(program, args);
  switch (parsed.outcome) {
  case CommandLine::kRun:
    // Written only when the program is to run; after any other outcome the caller's list is
    // untouched.
    if (toolkitArgs)
      *toolkitArgs = parsed.toolkitArgs;
    return std::nullopt;
  case CommandLine::kHelp:
  case CommandLine::kVersion: {
    const std::string text =
        parsed.outcome == CommandLine::kHelp ? helpText(program) : versionText(program);
    // Output may wait in the buffer, so a failed write may not show before the flush below.
    std::fputs(text.c_str(), stdout);
    // A help that could not be written (a closed pipe, a full disk) is no success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      std::perror((program.name + ": cannot write the " +
                   (parsed.outcome == CommandLine::kHelp ? "help" : "version"))
                      .c_str());
      return 1;
    }
    return 0;
  }
  case CommandLine::kWrongUse:
    break;
  }
  std::fprintf(stderr, "%s: %s\nTry \"%s --help\".\n", program.name.c_str(), parsed.error.c_str(),
               program.name.c_str());
  return kExitUsage;
}

} // namespace tavelor
