// The programs' command line: both spellings of a value, what is wrong use, and help and
// version winning over everything else.
#include <gtest/gtest.h>

#include "app/daemon_options.h"
#include "app/program_options.h"
#include "app/sim_options.h"
#include "app/tavelor_options.h"

namespace tavelor {
namespace {

// Runs command lines through parseCommandLine and checks the outcome, the exact error line and the
// values stored. Each ProgramInfo is built around an options struct that the test owns, and
// parsing writes the accepted values into that struct, so a test parses first and reads the struct
// afterwards. The same ProgramInfo also feeds helpText and versionText, whose layout is checked as
// literal text. Table rows cover outcomes and errors, while the direct checks after them cover the
// stored values.
struct Case {
  std::vector<std::string> args;
  CommandLine outcome;
  std::string error; // kWrongUse: the whole line
};

TEST(CommandLineOptions, SimulatedProgram) {
  // The rows sit on the edges of each rule. 0 and 51 lie just outside the speeds 1 to 50, and FFFF
  // is one above the highest port. "--bogus" before "-h" still gives help, but a "--" ends the
  // options, so the "--help" after it is a plain argument. Control bytes in an unknown option must
  // come back escaped, so that the error cannot drive the terminal.
  const Case cases[] = {
      {{}, CommandLine::kRun, ""},
      {{"--trace", "t.log", "--speed=5", "--card-address", "0x282"}, CommandLine::kRun, ""},
      {{"--trace=a=b"}, CommandLine::kRun, ""},
      {{"--speed", "7", "--help"}, CommandLine::kHelp, ""},
      {{"--bogus", "-h"}, CommandLine::kHelp, ""},
      {{"--version", "--bogus"}, CommandLine::kVersion, ""},
      {{"--", "--help"}, CommandLine::kWrongUse, "unexpected argument \"--help\""},
      {{"--trace="}, CommandLine::kWrongUse, "--trace needs a value (FILE), not an empty one"},
      {{"--trace", ""}, CommandLine::kWrongUse, "--trace needs a value (FILE), not an empty one"},
      {{"--trace"}, CommandLine::kWrongUse, "--trace needs a value (FILE)"},
      {{"--speed", "0"}, CommandLine::kWrongUse, "--speed takes a whole number from 1 to 50"},
      {{"--speed=51"}, CommandLine::kWrongUse, "--speed takes a whole number from 1 to 50"},
      {{"--card-address=FFFF"},
       CommandLine::kWrongUse,
       "--card-address takes a hexadecimal port from 0 to FFFE or none"},
      {{"--help=yes"}, CommandLine::kWrongUse, "--help takes no value"},
      {{"-x"}, CommandLine::kWrongUse, "unknown option \"-x\""},
      {{"--tra", "f"}, CommandLine::kWrongUse, "unknown option \"--tra\""},
      {{"file.ini"}, CommandLine::kWrongUse, "unexpected argument \"file.ini\""},
      {{"--\x1B[2J\xFF"}, CommandLine::kWrongUse, "unknown option \"--\\x1B[2J\\xFF\""},
      {{"-geometry"}, CommandLine::kWrongUse, "-geometry needs a value"},
      {{"-style", "fusion"}, CommandLine::kWrongUse, "unknown option \"-style\""},
  };
  for (const Case &c : cases) {
    // Fresh options for each row keep a value stored by one row from reaching the next.
    SimOptions options;
    const ParsedCommandLine parsed = parseCommandLine(simProgram(options), c.args);
    EXPECT_EQ(parsed.outcome, c.outcome) << ::testing::PrintToString(c.args);
    // Rows that run, or ask for help or version, expect an empty error, so this also checks that
    // nothing is reported for them.
    EXPECT_EQ(parsed.error, c.error) << ::testing::PrintToString(c.args);
  }

  SimOptions options;
  // "--trace" takes the following "--speed" as its file name, so it is "--speed=2" that sets the
  // speed. Were the first "--speed" read as an option, it would swallow "--speed=2" as its value
  // and the parse would fail.
  ASSERT_EQ(parseCommandLine(simProgram(options),
                             {"--trace", "--speed", "--speed=2", "--card-address=none"})
                .outcome,
            CommandLine::kRun);
  EXPECT_EQ(options.tracePath, "--speed"); // a separate value is taken as it stands
  EXPECT_EQ(options.speed, 2u);
  // "none" is an accepted value that leaves the address unset, unlike an empty value, which is
  // wrong use.
  EXPECT_FALSE(options.cardAddress);

  // The window's place goes to the toolkit as given, the rest stays the program's.
  const ParsedCommandLine placed = parseCommandLine(
      simProgram(options), {"--speed", "20", "-geometry", "1024x768+0+0", "--trace=t"});
  // This parse writes into the same options as the one before, so the checks of speed 2 and the
  // trace path have to stand above it.
  EXPECT_EQ(placed.outcome, CommandLine::kRun);
  // The option and its value stay two separate elements in their given order, with the program's
  // own options on either side taken out.
  EXPECT_EQ(placed.toolkitArgs, (std::vector<std::string>{"-geometry", "1024x768+0+0"}));
}

TEST(CommandLineOptions, RealPortsProgramTakesItsCardAndTraceButNoToolkitOptions) {
  TavelorOptions options;
  // One options struct serves all the parses below, so each check of tracePath belongs to the
  // parse just before it.
  const ProgramInfo program = tavelorProgram(options);
  EXPECT_EQ(parseCommandLine(program, {}).outcome, CommandLine::kRun);
  EXPECT_EQ(options.tracePath, "");
  EXPECT_EQ(parseCommandLine(program, {"-h"}).outcome, CommandLine::kHelp);
  EXPECT_EQ(parseCommandLine(program, {"--version"}).outcome, CommandLine::kVersion);
  // --trace as tavelor-sim takes it.
  EXPECT_EQ(parseCommandLine(program, {"--trace", "--card"}).outcome, CommandLine::kRun);
  EXPECT_EQ(options.tracePath, "--card");
  EXPECT_EQ(parseCommandLine(program, {"--trace="}).error,
            "--trace needs a value (FILE), not an empty one");
  EXPECT_EQ(parseCommandLine(program, {"--trace"}).error, "--trace needs a value (FILE)");
  // The newline and six spaces tie the match to the option's own line, not to a mention of it in
  // another description.
  EXPECT_NE(helpText(program).find("\n      --trace FILE                write every card access"),
            std::string::npos)
      << helpText(program);
  // The error names the option without its "=2", whereas a wrong value would be reported against a
  // known option.
  EXPECT_EQ(parseCommandLine(program, {"--speed=2"}).error, "unknown option \"--speed\"");
  EXPECT_EQ(parseCommandLine(program, {"-platform", "xcb"}).error, "unknown option \"-platform\"");
  EXPECT_EQ(parseCommandLine(program, {"-geometry", "10x10"}).error,
            "unknown option \"-geometry\"");
}

TEST(CommandLineOptions, HelpFitsATerminalAndVersionNamesTheProgram) {
  SimOptions options;
  const ProgramInfo program = simProgram(options);
  const std::string help = helpText(program);
  // rfind with position 0 can match only at the very start, so this is a test for a prefix.
  EXPECT_EQ(help.rfind("Usage: tavelor-sim [OPTION]...\n", 0), 0u) << help;
  // The help column stands after the longest option, --mqtt-credentials FILE.
  EXPECT_NE(help.find("\n      --trace FILE             write every card access"),
            std::string::npos)
      << help;
  // A wrapped description goes on in the help column: 6 spaces, 23 characters of
  // "--mqtt-credentials FILE" and 2 spaces make 31.
  EXPECT_NE(help.find("\n                               card answers (default 23A)"),
            std::string::npos)
      << help;
  // Walks the text line by line; `end - at` is the length without the newline. The help ends in a
  // newline, so the last step sets `at` to the size and the loop stops.
  for (std::size_t at = 0, end; at < help.size(); at = end + 1) {
    end = help.find('\n', at);
    EXPECT_LE(end - at, 79u) << help.substr(at, end - at);
  }
  EXPECT_EQ(versionText(program), "tavelor-sim " TAVELOR_VERSION "\n");
}

TEST(CommandLineOptions, EveryProgramTakesARecordKeyWithinATerminalsWidth) {
  SimOptions sim;
  TavelorOptions real;
  DaemonOptions daemon;
  // The three options structs are declared outside the loop because the descriptions refer to them
  // and they are parsed into again below.
  for (const ProgramInfo &program :
       {simProgram(sim), tavelorProgram(real), daemonProgram(daemon)}) {
    const std::string help = helpText(program);
    EXPECT_NE(help.find("      --record-key FILE"), std::string::npos) << help;
    for (std::size_t at = 0, end; at < help.size(); at = end + 1) {
      end = help.find('\n', at);
      EXPECT_LE(end - at, 79u) << program.name << ": " << help.substr(at, end - at);
    }
  }
  EXPECT_EQ(parseCommandLine(simProgram(sim), {"--record-key", "k.pem"}).outcome,
            CommandLine::kRun);
  EXPECT_EQ(sim.recordKeyPath, "k.pem");
  EXPECT_EQ(parseCommandLine(daemonProgram(daemon), {"--record-key="}).error,
            "--record-key needs a value (FILE), not an empty one");
}

} // namespace
} // namespace tavelor
