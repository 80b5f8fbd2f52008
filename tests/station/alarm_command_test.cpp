// The alarm program: a real script, started without a shell, gets the alarm in its
// environment; it starts at most once a minute for each alarm; one that hangs is killed with
// what it started once the clock the test sets passes 10 s, and its failure is told once.
#include "station/alarm_command.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "helpers/temp_dir.h"

namespace tavelor {
namespace {

using namespace std::chrono_literals;

// Runs real scripts from a temporary folder against a clock that moves only when a test changes
// now. The programs take real time, so tests wait for them with short sleeps, while the one-minute
// and 10 s limits follow now alone.
class AlarmCommandTest : public ::testing::Test {
protected:
  std::string script(const std::string &name, const std::string &body) {
    const std::string path = dir.file(name);
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before anything starts it.
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0700);
    return path;
  }
  AlarmCommand &command(const std::string &program) {
    AlarmCommandOptions options;
    options.program = program;
    options.programName = "tavelor-sim";
    options.environment = {{"TAVELOR_STATION", "bench3"}, {"TAVELOR_FOLDER", dir.path()}};
    options.now = [this] { return now; };
    options.report = [this](const std::string &line) { reports.push_back(line); };
    // Replaces any earlier runner, so a reference from a previous command() call must not be used
    // afterwards. The new runner starts with no memory of past starts or failures.
    runner = std::make_unique<AlarmCommand>(std::move(options));
    return *runner;
  }
  // The programs end in their own time: poll until they have been reaped.
  void reapAll() {
    // Waits up to about 5 s of real time (1000 x 5 ms). The test's clock stands still meanwhile,
    // so waiting here cannot itself bring a program to its limit.
    for (int i = 0; i < 1000 && runner->running() > 0; ++i) {
      runner->poll();
      std::this_thread::sleep_for(5ms);
    }
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_EQ(runner->running(), 0u);
  }
  // A file that does not exist yet reads as empty, which the hanging-program test uses to wait for
  // its pid file.
  std::string text(const std::string &name) const {
    std::ifstream in(dir.file(name));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  testing::TempDir dir;
  std::chrono::steady_clock::time_point now{};
  std::unique_ptr<AlarmCommand> runner;
  std::vector<std::string> reports;
};

TEST_F(AlarmCommandTest, TheProgramGetsTheAlarmInItsEnvironment) {
  // Sorting in the C locale fixes the order of the lines, so the whole output can be compared as
  // one text.
  AlarmCommand &c = command(
      script("notify", "env | grep '^TAVELOR_' | LC_ALL=C sort > '" + dir.file("env") + "'\n"));
  ::setenv("TAVELOR_ALARM", "from the caller", 1);
  // The caller's own TAVELOR_ALARM must be replaced by the alarm's name. The quotes, $x and
  // backticks in the text must arrive unexpanded, as no shell reads them on the way.
  ASSERT_TRUE(c.raised(AlarmKind::kValveLate, "valve 1 stepped 1500 ms late; \"$x\" `id`",
                       "2026-12-25T07:30:00.000Z"));
  ::unsetenv("TAVELOR_ALARM");
  reapAll();
  EXPECT_EQ(text("env"), "TAVELOR_ACTION=raised\n"
                         "TAVELOR_ALARM=valve_late\n"
                         "TAVELOR_FOLDER=" +
                             dir.path() +
                             "\n"
                             "TAVELOR_STATION=bench3\n"
                             "TAVELOR_TEXT=valve 1 stepped 1500 ms late; \"$x\" `id`\n"
                             "TAVELOR_TIME=2026-12-25T07:30:00.000Z\n");
  EXPECT_TRUE(reports.empty());
}

TEST_F(AlarmCommandTest, EachAlarmStartsItAtMostOnceAMinute) {
  AlarmCommand &c =
      command(script("count", "echo \"$TAVELOR_ALARM\" >> '" + dir.file("runs") + "'\n"));
  EXPECT_TRUE(c.raised(AlarmKind::kCardLost, "lost", ""));
  reapAll(); // before the clock passes its limit
  now += 59s;
  EXPECT_FALSE(c.raised(AlarmKind::kCardLost, "lost", ""));
  EXPECT_TRUE(c.raised(AlarmKind::kVolume, "over", "")) << "another alarm has its own minute";
  now += 1s;
  // Exactly 60 s after the first start is enough. The refused try at 59 s did not begin a new
  // minute, or this one would be refused too.
  EXPECT_TRUE(c.raised(AlarmKind::kCardLost, "lost", ""));
  reapAll();
  std::string runs = text("runs");
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < runs.size(); at = runs.find('\n', at) + 1)
    lines.push_back(runs.substr(at, runs.find('\n', at) - at));
  // The volume program and the second card_lost one may run side by side, so the order of their
  // lines is not fixed.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"card_lost", "card_lost", "volume"}));
}

TEST_F(AlarmCommandTest, AHangingProgramIsKilledWithWhatItStartedAt10sAndToldOnce) {
  AlarmCommand &c =
      command(script("hang", "sleep 100 &\necho $! > '" + dir.file("pid") + "'\nwait\n"));
  ASSERT_TRUE(c.raised(AlarmKind::kCardLost, "lost", ""));
  // The start returned with the program running: nothing waits for it.
  EXPECT_EQ(c.running(), 1u);
  // raised() returns before the script has got as far as writing the pid, so wait for the file to
  // fill.
  for (int i = 0; i < 1000 && text("pid").empty(); ++i)
    std::this_thread::sleep_for(5ms);
  const pid_t sleeper = std::stoi(text("pid"));
  // One millisecond short of the limit the program is left alone; the next step makes it exactly
  // 10 s.
  now += 9999ms;
  c.poll();
  EXPECT_EQ(c.running(), 1u);
  EXPECT_TRUE(reports.empty());
  now += 1ms;
  c.poll();
  reapAll();
  EXPECT_EQ(reports, std::vector<std::string>{"tavelor-sim: the alarm program " + dir.file("hang") +
                                              " did not end within 10 s and was killed (alarm "
                                              "card_lost)"});
  bool sleeperGone = false;
  for (int i = 0; i < 1000 && !sleeperGone; ++i) {
    // Signal 0 sends nothing and only asks whether the process exists. A killed process still
    // counts until its parent reaps it, hence the loop.
    sleeperGone = ::kill(sleeper, 0) != 0;
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_TRUE(sleeperGone) << "what the program started is killed with it";

  // Failing again is not told again.
  c.raised(AlarmKind::kVolume, "over", "");
  // The volume alarm was used because card_lost, started 10 s earlier, is still within its minute.
  now += 10s;
  c.poll();
  reapAll();
  EXPECT_EQ(reports.size(), 1u);
}

TEST_F(AlarmCommandTest, AProgramThatFailsIsToldOnceUntilItWorksAgain) {
  // The exit status is read from a file, so one program, and one runner's memory of its failures,
  // can go from failing to working and back.
  const std::string exits = script("exits", "exit \"$(cat '" + dir.file("status") + "')\"\n");
  AlarmCommand &c = command(exits);
  std::ofstream(dir.file("status")) << "3";
  c.raised(AlarmKind::kCardLost, "", "");
  reapAll();
  // The second failure in a row is not told. Each raise uses another alarm because the clock
  // stands still and a repeated one would not start.
  c.raised(AlarmKind::kVolume, "", "");
  reapAll();
  std::ofstream(dir.file("status")) << "0";
  // Ending with status 0 resets the memory, so the next failure, with status 4, is told again.
  c.raised(AlarmKind::kValveLate, "", "");
  reapAll();
  std::ofstream(dir.file("status")) << "4";
  c.raised(AlarmKind::kRecordFailing, "", "");
  reapAll();
  EXPECT_EQ(reports, (std::vector<std::string>{"tavelor-sim: the alarm program " + exits +
                                                   " ended with status 3 (alarm card_lost)",
                                               "tavelor-sim: the alarm program " + exits +
                                                   " ended with status 4 (alarm record_failing)"}));

  AlarmCommand &missing = command(dir.file("no-such-program"));
  // A program that cannot be started is known at once: raised() returns false and the report is
  // there without any poll.
  EXPECT_FALSE(missing.raised(AlarmKind::kCardLost, "", ""));
  EXPECT_EQ(reports.back(), "tavelor-sim: the alarm program " + dir.file("no-such-program") +
                                " cannot be started: No such file or directory");
}

} // namespace
} // namespace tavelor
