// What the tool says when its input is odd: a key given twice, bytes a terminal would act
// on, standard input that cannot be read; and its version.
#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "config_json.h"
#include "fd_input.h"
#include "tool_test_support.h"

namespace tavelor::testing {
namespace {

std::string exported() { return runTool({"export", corpusPath("three_methods.ini")}).out; }

// The exported text with `from` replaced, once, by `to`.
std::string edited(const std::string &from, const std::string &to) {
  std::string text = exported();
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  // When `from` is missing the test fails but goes on with the unchanged text, because replace at
  // npos would throw.
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(ToolMessages, AKeyGivenTwiceInOneObjectIsRefused) {
  // Each edit gives an object a key it already has; the third counts on the object with "hex"
  // holding a "text" too.
  const std::pair<std::string, std::string> cases[] = {
      {edited("\"port\": 642,", "\"port\": 642, \"port\": 570,"), "port"},
      {edited("\"name\": \"Flush\",", "\"name\": \"Flush\", \"name\": \"Other\","), "name"},
      {edited("\"hex\":", "\"text\": \"1\", \"hex\":"), "text"},
  };
  for (const auto &[json, key] : cases) {
    const ImportOutcome outcome = importConfigJson(json);
    EXPECT_FALSE(outcome.image) << key;
    EXPECT_EQ(outcome.error, "the key \"" + key + "\" appears twice in one object");
  }
  // Equal keys in different objects are every slot's own.
  EXPECT_TRUE(importConfigJson(exported()).image);
}

TEST(ToolMessages, OutsideBytesInMessagesAreEscaped) {
  const std::string odd = "/nowhere/\x1B[31mred\xFF.ini";
  const std::pair<ToolRun, std::string> cases[] = {
      {runTool({"show", odd}),
       "tavelor-config: cannot open /nowhere/\\x1B[31mred\\xFF.ini: No such file or directory\n"},
      {runTool({"check", odd}),
       "tavelor-config: cannot open /nowhere/\\x1B[31mred\\xFF.ini: No such file or directory\n"},
      {runTool({"\x9B"
                "31m"}),
       "tavelor-config: unknown command \"\\x9B31m\"\n"},
      {runTool({"import", "-", "/nowhere/x.ini"}, "{\"\\u001b]0;t\\u0007\": 1}"),
       "tavelor-config: standard input: the JSON: unknown key \"\\x1B]0;t\\x07\"\n"},
      {runTool({"import", "-", "/nowhere/x.ini"}, "{\"a\xFF\": 1}"),
       "tavelor-config: standard input: parse error at line 1, column 4: syntax error while "
       "parsing object key - invalid string: ill-formed UTF-8 byte; last read: '\"a\\xFF'; "
       "expected string literal\n"},
  };
  for (const auto &[run, line] : cases) {
    EXPECT_NE(run.status, kToolOk);
    // Just the first line counts, line feed included. Without a line feed, npos + 1 wraps to 0 and
    // the empty string fails the comparison.
    EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), line);
  }
}

TEST(ToolMessages, StandardInputThatCannotBeReadIsToldWithTheReason) {
  // A folder opens read-only without error, but read() on it fails with EISDIR, so the read error
  // comes every time.
  const int folder = open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  FdInputBuf buffer(folder);
  std::istream in(&buffer);
  std::ostringstream out, err;
  // Called directly because runTool can only supply a string as input, and reading that does not
  // fail.
  EXPECT_EQ(runConfigTool({"import", "-", "/nowhere/x.ini"}, in, out, err), kToolBadInput);
  close(folder);
  EXPECT_EQ(err.str(), "tavelor-config: cannot read standard input: Is a directory\n");
}

TEST(ToolMessages, VersionAndHelpExitZero) {
  const ToolRun version = runTool({"--version"});
  EXPECT_EQ(version.status, kToolOk);
  EXPECT_EQ(version.out, "tavelor-config " TAVELOR_VERSION "\n");
  EXPECT_NE(runTool({"-h"}).out.find("  --version "), std::string::npos);
}

} // namespace
} // namespace tavelor::testing
