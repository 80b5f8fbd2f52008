// tavelor --trace on a LabJack: the real program writes the card's accesses in the trace's
// line format, and a trace it cannot write is told once while the program runs on.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "helpers/labjack_emulator.h"
#include "helpers/spawned_program.h"
#include "helpers/temp_dir.h"

namespace tavelor {
namespace {

// Runs the real-card program against an emulated LabJack on the loopback address and compares what
// the device received with what the trace file and the program's output say. The fixture owns the
// emulator and the child process; a test calls start() with a trace path, then polls, since the
// child writes at its own pace. One test uses a path that can be written, the other a path in a
// folder that does not exist.
std::string readAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TracedProgram : public ::testing::Test {
protected:
  void SetUp() override {
    // An empty program path means none was built for this processor. Skipping here keeps the test
    // body from running, while TearDown still runs and finds `child` at -1.
    if (std::string(TAVELOR_REAL_PROGRAM).empty())
      GTEST_SKIP() << "no real-card program on this processor";
  }
  void TearDown() override {
    if (child > 0) {
      kill(child, SIGTERM);
      waitpid(child, nullptr, 0);
    }
  }
  // tavelor on the emulated LabJack, in a folder of its own, with `--trace trace`.
  void start(const std::string &trace) {
    const std::string out = dir.file("out");
    const std::string folder = dir.path();
    const std::vector<std::string> args{
        "--card", "labjack:127.0.0.1:" + std::to_string(device.port()), "--trace", trace};
    const std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen", "HOME=" + folder,
                                       "XDG_RUNTIME_DIR=" + folder, "PATH=/usr/bin:/bin"};
    child = testing::spawnProgram(TAVELOR_REAL_PROGRAM, args, env, folder, out);
    // A fatal failure here returns from start() only; the test that called it goes on.
    ASSERT_GT(child, 0);
  }
  template <typename F> bool waitFor(F &&done) { return testing::waitUntil(done); }
  // With WNOHANG, 0 means the child has not yet ended; an ended child gives its process id
  // instead.
  bool running() { return waitpid(child, nullptr, WNOHANG) == 0; }

  testing::TempDir dir{"tavelor-traced"};
  testing::LabJackEmulator device;
  pid_t child = -1;
};

TEST_F(TracedProgram, TheSetUpsWritesToTheLabJackAreInTheTrace) {
  const std::string trace = dir.file("accesses.txt");
  start(trace);
  // The set-up writes the DAC at the base and the control register at base+1.
  const auto has = [&](const char *what) { return readAll(trace).find(what) != std::string::npos; };
  // Until the trace file exists readAll gives an empty string, so the polling simply goes on.
  ASSERT_TRUE(waitFor([&] { return has(" outw 0x023A ") && has(" outb 0x023B "); }))
      << readAll(trace) << readAll(dir.file("out"));
  // The trace alone would not show that the writes reached the device, so the emulator is asked as
  // well.
  EXPECT_TRUE(device.waitForWrites(1, std::chrono::seconds(10)));

  // Words have four hexadecimal digits and bytes two. The optional ending is the count of a folded
  // run, as in "0.000 inb 0x023B 0xFF x1001".
  const std::regex line(R"([0-9]+\.[0-9]{3} (outw 0x[0-9A-F]{4} 0x[0-9A-F]{4}|)"
                        R"((outb|inb) 0x[0-9A-F]{4} 0x[0-9A-F]{2}( x[0-9]+)?))");
  std::istringstream lines(readAll(trace));
  int count = 0;
  for (std::string text; std::getline(lines, text); ++count)
    EXPECT_TRUE(std::regex_match(text, line)) << text;
  EXPECT_GT(count, 1);
  EXPECT_TRUE(running()) << readAll(dir.file("out"));
}

TEST_F(TracedProgram, ATraceThatCannotBeWrittenIsToldOnceAndTheProgramRunsOn) {
  const std::string trace = dir.file("no-such-folder/accesses.txt");
  start(trace);
  // The device still receives writes although the trace could not be opened, which shows that the
  // set-up went on without it.
  ASSERT_TRUE(device.waitForWrites(1, std::chrono::seconds(15))) << readAll(dir.file("out"));
  const std::string told = "tavelor: cannot write the trace " + trace +
                           ": No such file or directory; going on without it\n";
  ASSERT_TRUE(waitFor([&] { return readAll(dir.file("out")).find(told) != std::string::npos; }))
      << readAll(dir.file("out"));
  // One copy of the output serves both searches, so text arriving between them cannot upset the
  // comparison.
  const std::string out = readAll(dir.file("out"));
  // The first and the last match are at the same place only if the message occurs once.
  EXPECT_EQ(out.find(told), out.rfind(told)) << out;
  EXPECT_TRUE(running()) << out;
}

} // namespace
} // namespace tavelor
