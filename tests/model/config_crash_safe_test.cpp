// The configuration file survives a process killed in the middle of writing it: a saver
// writes it over and over and is killed with SIGKILL at random moments; every time the file
// holds either the old or the new 6326 bytes, never a mixture, a short file or none.
#include "model/config_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "helpers/crash_safe_images.h"
#include "helpers/temp_dir.h"

namespace tavelor {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr int kKills = 250;

Bytes readFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes saveConfig writes for a set of records.
Bytes savedBytes(bool newer) {
  const testing::TempDir temp("tavelor-reference");
  const std::string &dir = temp.path();
  ControllerRecords records = testing::crashSafeRecords(newer);
  const ConfigResult saved = saveConfig(dir, records);
  Bytes bytes = saved.ok() ? readFile(configPath(dir)) : Bytes();
  return bytes;
}

// Starts the saver in `dir` and returns its process id once its first save is in place, or
// -1.  Its standard output is a pipe that carries that one byte.
pid_t startSaver(const std::string &dir) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0)
    return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipeFds[1], STDOUT_FILENO);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    ::execl(TAVELOR_CRASH_SAFE_SAVER, TAVELOR_CRASH_SAFE_SAVER, dir.c_str(),
            static_cast<char *>(nullptr));
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  char byte = 0;
  ssize_t n;
  do
    n = ::read(pipeFds[0], &byte, 1);
  while (n < 0 && errno == EINTR);
  ::close(pipeFds[0]);
  if (n != 1 && pid > 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
  }
  return pid;
}

TEST(ConfigCrashSafe, KilledWhileSavingLeavesTheOldOrTheNewFileWhole) {
  const Bytes oldBytes = savedBytes(false);
  const Bytes newBytes = savedBytes(true);
  ASSERT_EQ(oldBytes.size(), kConfigImageSize);
  ASSERT_EQ(newBytes.size(), kConfigImageSize);
  ASSERT_NE(oldBytes, newBytes);

  const testing::TempDir temp("tavelor-crash-safe");
  ASSERT_TRUE(temp.ok()) << std::strerror(errno);
  const std::string &dir = temp.path();
  const fs::path file = configPath(dir);
  std::mt19937 random(7331);
  // From right after a save to a few saves later: each save syncs the file and the folder.
  std::uniform_int_distribution<int> delayMicroseconds(0, 4000);

  int oldSeen = 0, newSeen = 0, leftovers = 0;
  for (int round = 0; round < kKills; ++round) {
    SCOPED_TRACE(round);
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char *>(oldBytes.data()),
                static_cast<std::streamsize>(oldBytes.size()));
    }
    const pid_t pid = startSaver(dir);
    ASSERT_GT(pid, 0) << "the saver did not complete its first save";
    ::usleep(static_cast<useconds_t>(delayMicroseconds(random)));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Killed, not ended by a failed save of its own.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    const Bytes now = readFile(file);
    ASSERT_EQ(now.size(), kConfigImageSize);
    ASSERT_TRUE(now == oldBytes || now == newBytes) << "the file holds a mixture";
    oldSeen += now == oldBytes;
    newSeen += now == newBytes;

    // A kill between creating and renaming the temporary file leaves it behind; nothing
    // reads it, and it goes before the next round.
    for (const auto &entry : fs::directory_iterator(dir)) {
      if (entry.path() != file) {
        ++leftovers;
        fs::remove(entry.path());
      }
    }
  }
  // The kills fell on both kinds of save, and some inside a save.
  EXPECT_GT(oldSeen, 0);
  EXPECT_GT(newSeen, 0);
  std::printf("crash-safe: %d kills, old %d, new %d, killed inside a save %d\n", kKills, oldSeen,
              newSeen, leftovers);
}

} // namespace
} // namespace tavelor
