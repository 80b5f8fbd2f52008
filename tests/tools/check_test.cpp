// "check" names every fault of a damaged file, one line each, and exits 1; a sound file
// passes with 0.
#include "tool_test_support.h"

namespace tavelor::testing {
namespace {

// Runs the tool's check command on the corpus and compares its exit status and output with a table
// of expected faults. An expected line leaves out the path, which the test puts in front of each
// one. Noise and unreadable paths have tests of their own, since there only parts of the output
// are fixed or the reason goes to the error stream.
struct CheckCase {
  const char *file;
  int status;
  std::vector<std::string> lines; // after "<path>: "
};

TEST(Check, NamesEachFaultOfTheCorpus) {
  // Methods are numbered in reverse slot order, number = lastIndex - slot: with lastIndex 2,
  // method 0 lies in slot 2 and method 2 in slot 0.
  const std::vector<CheckCase> cases = {
      {"defaults.ini", kToolOk, {"no faults"}},
      {"three_methods.ini", kToolOk, {"no faults"}},
      {"ten_methods.ini", kToolOk, {"no faults"}},
      // Free slots carry no meaning, whatever they hold.
      {"random_free_slots.ini", kToolOk, {"no faults"}},
      {"short.ini", kToolBadInput, {"the file holds 6000 bytes; a configuration file holds 6326"}},
      {"long.ini", kToolBadInput, {"the file holds 6426 bytes; only the first 6326 are read"}},
      {"indexes_beyond_table.ini", kToolBadInput, {"lastIndex is 12; it must be at most 9"}},
      {"current_above_last.ini",
       kToolBadInput,
       {"currentIndex is 2; it must be at most lastIndex (1)"}},
      {"odd_codes.ini",
       kToolBadInput,
       {"method 0 (slot 2): OutputMode is 300; it must be 301, 302 or 303",
        "method 1 (slot 1): OutputMode is -1; it must be 301, 302 or 303",
        "method 2 (slot 0): Direction is 205; it must be 206 (left) or 207 (right)"}},
      {"unterminated_texts.ini",
       kToolBadInput,
       {"method 0 (slot 2): the name has no terminating zero within its 21 bytes",
        "method 1 (slot 1): speedText has no terminating zero within its 101 bytes"}},
      {"zero_factor.ini",
       kToolBadInput,
       {"speedFactor is zero; it must be above 0",
        "volumeFactor is negative (-2.5); it must be above 0"}},
      {"stray_zero_factor.ini", kToolBadInput, {"speedFactor is zero; it must be above 0"}},
  };
  for (const CheckCase &c : cases) {
    const std::string path = corpusPath(c.file);
    std::string expected;
    for (const std::string &line : c.lines)
      expected += path + ": " + line + "\n";
    const ToolRun run = runTool({"check", path});
    EXPECT_EQ(run.status, c.status) << c.file;
    // The whole output is compared, so an extra, missing or reordered fault fails too.
    EXPECT_EQ(run.out, expected) << c.file;
  }
}

TEST(Check, NoiseIsCheckedOnlyInTheSlotsTheWindowWouldUse) {
  const std::string path = corpusPath("random_bytes.ini");
  const ToolRun run = runTool({"check", path});
  EXPECT_EQ(run.status, kToolBadInput);
  // lastIndex 210 is used as 9: all ten slots count, numbered 0 (slot 9) to 9 (slot 0).
  EXPECT_EQ(run.out.rfind(path + ": lastIndex is 210; it must be at most 9\n", 0), 0u) << run.out;
  // With the index held to 9, 9 - 9 = 0 and 9 - 0 = 9: finding both ends shows that the first and
  // the last slot are checked.
  EXPECT_NE(run.out.find("method 0 (slot 9): Direction"), std::string::npos);
  EXPECT_NE(run.out.find("method 9 (slot 0): Direction"), std::string::npos);
}

TEST(Check, AFileThatCannotBeReadIsBadInputWithItsReason) {
  const ToolRun missing = runTool({"check", "/nonexistent/korvent.ini"});
  // The same status as for a faulty file; only the text on the error stream tells the two apart.
  EXPECT_EQ(missing.status, kToolBadInput);
  EXPECT_EQ(missing.err,
            "tavelor-config: cannot open /nonexistent/korvent.ini: No such file or directory\n");
  const ToolRun folder = runTool({"check", TAVELOR_CORPUS_DIR});
  EXPECT_EQ(folder.status, kToolBadInput);
  EXPECT_NE(folder.err.find("is not a regular file"), std::string::npos) << folder.err;
}

} // namespace
} // namespace tavelor::testing
