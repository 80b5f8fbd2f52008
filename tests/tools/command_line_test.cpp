// The command line: its exit codes, what show prints, and import writing like the program.
#include <sys/stat.h>

#include "model/config_image_io.h"
#include "tool_test_support.h"

namespace tavelor::testing {
namespace {

// Drives the tool as its user would, through argument lists, and checks the exit status, the
// output and the error text. Usage and show tests read the corpus directly; tests that write a
// file or change the current folder work in a scratch folder. Import is tested here for its
// refusals, which must leave the target's bytes as they were.
TEST(CommandLine, WrongUseIsTwoAndHelpIsZero) {
  // import needs its JSON and its target, so one name alone is wrong use. Help wins over that: -h
  // after import gives 0 although both names are missing.
  const std::vector<std::pair<std::vector<std::string>, int>> cases = {
      {{}, kToolUsage},
      {{"list"}, kToolUsage},
      {{"show", "a.ini", "b.ini"}, kToolUsage},
      {{"import", "a.json"}, kToolUsage},
      {{"export", "--verbose"}, kToolUsage},
      {{"--help"}, kToolOk},
      {{"import", "-h"}, kToolOk},
  };
  for (const auto &[args, status] : cases) {
    const ToolRun run = runTool(args);
    EXPECT_EQ(run.status, status) << ::testing::PrintToString(args);
    if (status == kToolUsage) {
      EXPECT_NE(run.err.find("Usage: tavelor-config"), std::string::npos);
    }
  }
  // Help that was asked for goes to the output, while the usage text after a mistake goes to the
  // error stream.
  EXPECT_NE(runTool({"--help"}).out.find("FILE defaults to ./korvent.ini."), std::string::npos);
}

class CommandLineFiles : public ScratchFolder {};

TEST_F(CommandLineFiles, FileDefaultsToKorventIniInTheCurrentFolder) {
  const fs::path before = fs::current_path();
  fs::copy_file(corpusPath("three_methods.ini"), file("korvent.ini"));
  fs::current_path(dir);
  const ToolRun run = runTool({"show"});
  // The current folder belongs to the whole process, so it is put back before the first check;
  // later tests would otherwise start in the scratch folder.
  fs::current_path(before);
  EXPECT_EQ(run.status, kToolOk) << run.err;
  // The default is printed as the plain name, not as a full path.
  EXPECT_EQ(run.out.rfind("korvent.ini\n", 0), 0u);
}

TEST(CommandLine, ShowListsTheMethodsInMenuOrderAndMarksTheCurrentOne) {
  const ToolRun run = runTool({"show", corpusPath("three_methods.ini")});
  ASSERT_EQ(run.status, kToolOk) << run.err;
  const std::string &out = run.out;
  EXPECT_NE(out.find("Methods: 3, current method 1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Interface address: $282 (642)\n"), std::string::npos);
  EXPECT_NE(out.find("Calibration factor [/V]: Rotates [/min] 0.1, Volume [ml/min] 2.5\n"),
            std::string::npos);
  // Slot 2 is shown first as number 0; slot 0 last as number 2; 8-bit names come out as UTF-8.
  const std::size_t first = out.find("Method 0 - Standard\n");
  const std::size_t second = out.find("Method 1 - Flush  (current)\n");
  const std::size_t third = out.find("Method 2 - L\u00f6sung 5 \u00b5l\n");
  // The last position needs its own check: npos is the greatest value, so a missing third method
  // would still pass as coming after the second. A missing first or second one fails the
  // comparisons below.
  ASSERT_NE(third, std::string::npos) << out;
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  EXPECT_NE(out.find("  Direction            right (207)\n"
                     "  Output mode          pump speed (302)\n"),
            std::string::npos);
  EXPECT_NE(out.find("  Description          Rinse the column\n"
                     "                       then wait\n"),
            std::string::npos);
  EXPECT_EQ(out.find("breaks the rules"), std::string::npos);
}

TEST_F(CommandLineFiles, ShowEscapesControlCharactersAndPointsToCheck) {
  ControllerRecords records;
  buildDefaults(records);
  // An escape byte, a bell and the 8-bit control 0x9B. Printed raw they could steer the terminal;
  // each has to come out as a backslash, x and two hex digits, with the text between them
  // unchanged.
  records.image.table.methods[0].description.assign("\x1B]0;owned\x07\x9B");
  // Only 206 and 207 are directions, so 0 is shown as unknown. It is the one broken rule counted
  // below; control characters in a description are not a fault.
  records.image.table.methods[0].direction.set(Direction{0});
  const ConfigImageBytes bytes = imageBytes(records.image);
  ASSERT_TRUE(writeConfigImage(file("odd.ini"), bytes).ok());
  const ToolRun run = runTool({"show", file("odd.ini")});
  ASSERT_EQ(run.status, kToolOk) << run.err;
  EXPECT_NE(run.out.find("Description          \\x1B]0;owned\\x07\\x9B\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Direction            unknown (0)\n"), std::string::npos);
  EXPECT_NE(run.out.find("breaks the rules in 1 place;"), std::string::npos);
}

TEST(CommandLine, AShortFileIsRefusedAndALongOneReadAsFarAsItsImage) {
  const ToolRun shortRun = runTool({"show", corpusPath("short.ini")});
  EXPECT_EQ(shortRun.status, kToolBadInput);
  EXPECT_EQ(shortRun.err, "tavelor-config: " + corpusPath("short.ini") +
                              " holds 6000 bytes; a configuration file holds 6326\n");
  const ToolRun longRun = runTool({"export", corpusPath("long.ini")});
  EXPECT_EQ(longRun.status, kToolOk);
  // The notice goes to the error stream, apart from the exported JSON. check calls the same file
  // bad input, but export still succeeds with it.
  EXPECT_NE(longRun.err.find("only the first 6326 are read"), std::string::npos);
}

TEST_F(CommandLineFiles, ImportKeepsTheOldFileWhenTheJsonIsBadOrTheFileProtected) {
  const std::string target = file("korvent.ini");
  fs::copy_file(corpusPath("defaults.ini"), target);
  const Bytes before = readBytes(target);

  writeText(file("bad.json"), "{\"format\": \"tavelor-config\"}");
  const ToolRun bad = runTool({"import", file("bad.json"), target});
  EXPECT_EQ(bad.status, kToolBadInput);
  EXPECT_EQ(bad.err,
            "tavelor-config: " + file("bad.json") + ": the JSON: \"version\" is missing\n");

  writeText(file("good.json"), runTool({"export", corpusPath("three_methods.ini")}).out);
  // The folder stays writable, so a new file could still be renamed over this one; the file's own
  // mode has to stop the import.
  ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
  const ToolRun locked = runTool({"import", file("good.json"), target});
  EXPECT_EQ(locked.status, kToolBadInput);
  EXPECT_NE(locked.err.find("cannot write " + target), std::string::npos) << locked.err;
  EXPECT_NE(locked.err.find("(error 5)"), std::string::npos) << locked.err;
  EXPECT_EQ(readBytes(target), before);
  // korvent.ini, bad.json and good.json: a fourth entry would be a temporary file left behind by a
  // refused import.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);
}

TEST(ConfigImageIo, TheFolderOfAPathIsWhereItsTemporaryFileIsSynced) {
  // A bare name gives the current folder and a file right under the root gives "/"; cutting at the
  // last slash alone would leave both empty.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"korvent.ini", "."},
      {"/korvent.ini", "/"},
      {"/home/lab/Tavelor/korvent.ini", "/home/lab/Tavelor"},
      {"backup/station3.ini", "backup"}};
  for (const auto &[path, folder] : cases)
    EXPECT_EQ(folderOf(path), folder) << path;
}

} // namespace
} // namespace tavelor::testing
