// tavelord as a service runs it: no display, driven through tavelor-ctl.  What a box would
// have shown is a line, a notice event and a status entry, and no request waits on a dialog.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "helpers/spawned_program.h"
#include "helpers/temp_dir.h"

#ifdef TAVELOR_CTL_PROGRAM

namespace tavelor {
namespace {

using nlohmann::json;

std::string fileText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int exitCodeOf(pid_t child) {
  int status = 0;
  if (child <= 0 || waitpid(child, &status, 0) != child)
    return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// tavelord in a folder of its own (not its current one: --folder names it), with no display.
class HeadlessStation : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  }
  void TearDown() override {
    if (daemon > 0) {
      kill(daemon, SIGKILL);
      waitpid(daemon, nullptr, 0);
    }
  }
  void start(std::vector<std::string> args, std::vector<std::string> extraEnv = {}) {
    args.insert(args.begin(), {"--folder", folder});
    std::vector<std::string> all = env;
    all.insert(all.end(), extraEnv.begin(), extraEnv.end());
    daemon = testing::spawnProgram(TAVELORD_PROGRAM, args, all, dir.path(), output);
    ASSERT_GT(daemon, 0);
  }
  int ctl(const std::vector<std::string> &args, std::string *out = nullptr) {
    std::vector<std::string> all{"--folder", folder};
    all.insert(all.end(), args.begin(), args.end());
    const int code = exitCodeOf(
        testing::spawnProgram(TAVELOR_CTL_PROGRAM, all, env, dir.path(), dir.file("ctl.out")));
    if (out)
      *out = fileText(dir.file("ctl.out"));
    return code;
  }
  json status() {
    std::string out;
    return ctl({"--json", "status"}, &out) == 0 ? json::parse(out, nullptr, false) : json();
  }
  std::vector<json> events() {
    std::vector<json> all;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(folder + "/records", error)) {
      std::ifstream in(entry.path());
      for (std::string line; std::getline(in, line);)
        all.push_back(json::parse(line, nullptr, false));
    }
    return all;
  }
  std::vector<json> eventsOf(const std::string &kind) {
    std::vector<json> found;
    for (const json &e : events())
      if (e.is_object() && e.value("event", "") == kind)
        found.push_back(e);
    return found;
  }

  testing::TempDir dir{"tavelord"};
  std::string runtime = dir.file("run");
  std::string folder = dir.file("lab");
  std::string output = dir.file("daemon.out");
  std::vector<std::string> env{"XDG_RUNTIME_DIR=" + runtime, "HOME=" + dir.path(),
                               "PATH=/usr/bin:/bin"};
  pid_t daemon = -1;
};

TEST_F(HeadlessStation, AMissingCardIsANoticeAndRunIsNotRefusedForADialog) {
  start({"--card", "sim", "--card-address", "none", "--speed", "10"});
  ASSERT_TRUE(testing::waitUntil([&] { return ctl({"status"}) == 0; })) << fileText(output);
  const json s = status();
  ASSERT_TRUE(s.is_object());
  EXPECT_FALSE(s["dialog_open"].get<bool>());
  ASSERT_EQ(s["notices"].size(), 1u) << s.dump();
  EXPECT_EQ(s["notices"][0]["text"], "Interface XLD-48 error");
  EXPECT_EQ(s["notices"][0]["severity"], "warning");
  EXPECT_EQ(s["notices"][0]["time"].get<std::string>().size(), 20u); // 2026-12-25T05:40:14Z
  std::string ran;
  EXPECT_EQ(ctl({"run"}, &ran), 0) << ran;
  ASSERT_TRUE(testing::waitUntil([&] { return !eventsOf("run").empty(); }));
  const std::vector<json> notices = eventsOf("notice");
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0]["severity"], "warning");
  EXPECT_EQ(notices[0]["text"], "Interface XLD-48 error");
  // Not the journal's stream: the line stands without a priority.
  EXPECT_NE(fileText(output).find("tavelord: Interface XLD-48 error\n"), std::string::npos)
      << fileText(output);
}

TEST_F(HeadlessStation, OnTheJournalsStreamANoticeCarriesItsPriority) {
  // The test points JOURNAL_STREAM at the file the program's stderr is, as systemd would.
  std::ofstream(output).put('\n');
  struct stat st{};
  ASSERT_EQ(stat(output.c_str(), &st), 0);
  start({"--card", "sim", "--card-address", "none"},
        {"JOURNAL_STREAM=" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino)});
  ASSERT_TRUE(testing::waitUntil([&] { return !eventsOf("notice").empty(); })) << fileText(output);
  ASSERT_TRUE(testing::waitUntil([&] {
    return fileText(output).find("<4>tavelord: Interface XLD-48 error\n") != std::string::npos;
  })) << fileText(output);
}

TEST_F(HeadlessStation, AnUnreadableConfigurationEndsItWithTheErrorNumberAndTheWindowsText) {
  std::ofstream(folder + "/korvent.ini").put('x'); // ends before its first record
  start({"--card", "sim"});
  EXPECT_EQ(exitCodeOf(daemon), 100);
  daemon = -1;
  const std::string said = fileText(output);
  EXPECT_NE(said.find("tavelord: cannot read "), std::string::npos) << said;
  EXPECT_NE(said.find("tavelord: Runtime error 100 at 0001:0E3A.\n"), std::string::npos) << said;
  EXPECT_FALSE(std::filesystem::exists(folder + "/records")) << said;
}

TEST(HeadlessStationCommandLine, WrongUsesEndWithExitTwoAndOneLine) {
  const struct {
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {{}, "tavelord: --card is needed"},
      {{"--card", "disk"}, "tavelord: --card takes sim, port or labjack"},
      {{"--card", "port", "--speed", "5"}, "tavelord: --speed needs --card sim"},
      {{"--card", "port", "--card-address", "300"}, "tavelord: --card-address needs --card sim"},
      {{"--card", "sim", "--card-lines", "0,1,2,3"}, "tavelord: --card-lines needs --card labjack"},
  };
  testing::TempDir dir{"tavelord-usage"};
  for (const auto &c : cases) {
    const std::string out = dir.file("out");
    const int code = exitCodeOf(testing::spawnProgram(TAVELORD_PROGRAM, c.args,
                                                      {"PATH=/usr/bin:/bin"}, dir.path(), out));
    EXPECT_EQ(code, 2) << c.said;
    EXPECT_EQ(fileText(out).rfind(c.said, 0), 0u) << fileText(out);
    EXPECT_FALSE(std::filesystem::exists(dir.file("records"))) << c.said;
  }
}

} // namespace
} // namespace tavelor

#endif
