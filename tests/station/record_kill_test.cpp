// A station killed with SIGKILL, right after its valve steps and in the middle of them: the
// record holds every step the state file shows, a step the state file has seen is never
// missing from the record, and what a killed save leaves beside the state file is gone at the
// next start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "helpers/temp_dir.h"
#include "station/station_state.h"

namespace tavelor {
namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 40;
constexpr int kSteps = 30; // fewer than a valve of 99 positions needs to come round

struct Helper {
  pid_t pid = -1;
  int out = -1; // its standard output
  int in = -1;  // its standard input
};

Helper startStation(const std::string &dir) {
  int pipeFds[2], goFds[2];
  if (::pipe(pipeFds) != 0)
    return {};
  if (::pipe(goFds) != 0) {
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return {};
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipeFds[1], STDOUT_FILENO);
    ::dup2(goFds[0], STDIN_FILENO);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    ::close(goFds[0]);
    ::close(goFds[1]);
    const std::string steps = std::to_string(kSteps);
    ::execl(TAVELOR_KILLED_STATION, TAVELOR_KILLED_STATION, dir.c_str(), steps.c_str(),
            static_cast<char *>(nullptr));
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  ::close(goFds[0]);
  return {pid, pipeFds[0], goFds[1]};
}

char readSignal(int fd) {
  char byte = 0;
  ssize_t n;
  do
    n = ::read(fd, &byte, 1);
  while (n < 0 && errno == EINTR);
  return n == 1 ? byte : '\0';
}

std::vector<std::string> recordLines(const std::string &dir) {
  std::vector<std::string> lines;
  for (const auto &entry : fs::directory_iterator(dir + "/records")) {
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
  }
  return lines;
}

// The positions of valve 1's steps, in the record's order.
std::vector<int> valveSteps(const std::vector<std::string> &lines) {
  std::vector<int> positions;
  for (const std::string &line : lines) {
    if (line.find("\"event\":\"valve\",\"valve\":1,") == std::string::npos)
      continue;
    const std::size_t at = line.find("\"position\":");
    positions.push_back(std::atoi(line.c_str() + at + 11));
  }
  return positions;
}

// A save's temporary files; one of six small letters is left alone at start (it may be a
// copy someone named), and counts as none here.
int leftoversIn(const std::string &dir) {
  const std::string stem = std::string(kStateFileName) + ".";
  int n = 0;
  for (const auto &entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    n += name.size() == stem.size() + 6 && name.rfind(stem, 0) == 0 &&
         !std::all_of(name.begin() + static_cast<std::ptrdiff_t>(stem.size()), name.end(),
                      [](char c) { return c >= 'a' && c <= 'z'; });
  }
  return n;
}

TEST(RecordKilled, EveryStepTheStateFileShowsIsInTheRecord) {
  const testing::TempDir temp("tavelor-record-kill");
  ASSERT_TRUE(temp.ok());
  const std::string &dir = temp.path();
  std::ofstream(dir + "/tavelor-state.json")
      << R"({"valves": [{"positions": 99, "position": 1}, {"positions": 10, "position": 1}],)"
      << R"( "volume_ml": 0})" << '\n';
  std::mt19937 random(4711);
  // From the first step to well past the last: a step takes a few microseconds, its save a
  // few milliseconds.
  std::uniform_int_distribution<int> delayMicroseconds(0, 6000);
  int leftoversFound = 0, emptyRecords = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    const bool afterTheLastStep = round % 2 == 0;
    fs::remove_all(dir + "/records");
    const int before = loadStationState(dir).state.valves[0].position;
    leftoversFound += leftoversIn(dir) > 0;

    const Helper station = startStation(dir);
    ASSERT_GT(station.pid, 0);
    ASSERT_EQ(readSignal(station.out), 'r') << "the station did not start";
    EXPECT_EQ(leftoversIn(dir), 0) << "a killed save's leftover survived the start";
    ASSERT_EQ(::write(station.in, "g", 1), 1);
    if (afterTheLastStep)
      ASSERT_EQ(readSignal(station.out), 'd');
    else
      ::usleep(static_cast<useconds_t>(delayMicroseconds(random)));
    ASSERT_EQ(::kill(station.pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(station.pid, &status, 0), station.pid);
    ::close(station.out);
    ::close(station.in);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    const std::vector<std::string> lines = recordLines(dir);
    emptyRecords += lines.empty();
    for (const std::string &line : lines)
      ASSERT_EQ(line.back(), '}') << "half a line: " << line;
    const std::vector<int> steps = valveSteps(lines);
    for (std::size_t i = 0; i < steps.size(); ++i)
      ASSERT_EQ(steps[i], (before + static_cast<int>(i)) % 99 + 1) << "a step missing";
    const StateLoad state = loadStationState(dir);
    ASSERT_EQ(state.problem, "");
    // The steps the state file shows, counted from where the round began: never more than
    // the record holds.
    const std::size_t shown =
        static_cast<std::size_t>((state.state.valves[0].position - before + 99) % 99);
    EXPECT_LE(shown, steps.size()) << "the state file is ahead of the record";
    if (afterTheLastStep) {
      EXPECT_EQ(shown, static_cast<std::size_t>(kSteps));
      EXPECT_EQ(steps.size(), static_cast<std::size_t>(kSteps));
      EXPECT_NE(lines.front().find("\"event\":\"start\""), std::string::npos);
    }
  }
  std::printf("record kill: %d kills, %d empty records, %d starts that found a save's leftover\n",
              kRounds, emptyRecords, leftoversFound);
}

} // namespace
} // namespace tavelor
