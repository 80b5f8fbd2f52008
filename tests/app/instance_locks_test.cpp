// The instance locks: taken once, refused to a second taker with the holder named, released
// by the kernel when the holder dies, and a lock file that is not what it should be never
// written.  The card lock's folder is a scratch one, as /run/lock would be.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/instance_locks.h"
#include "helpers/temp_dir.h"

namespace tavelor {
namespace {

using testing::TempDir;

std::string contents(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class InstanceLocks : public ::testing::Test {
protected:
  std::string lockPath(const std::string &key) const { return dir.file(cardLockName(key)); }
  TempDir dir;
};

TEST(CardLockName, KeepsAddressesAndHostsAndEscapesTheRest) {
  const std::pair<std::string, std::string> cases[] = {
      {"0x23A", "tavelor-card-0x23A.lock"},
      {"10.0.0.5:502", "tavelor-card-10.0.0.5:502.lock"},
      {"lab-pc_1:5020", "tavelor-card-lab-pc_1:5020.lock"},
      {"../../etc/passwd", "tavelor-card-..%2F..%2Fetc%2Fpasswd.lock"},
      {"a b%\xFF", "tavelor-card-a%20b%25%FF.lock"},
      {"", "tavelor-card-.lock"},
  };
  for (const auto &[key, name] : cases)
    EXPECT_EQ(cardLockName(key), name);
}

TEST_F(InstanceLocks, ACardIsHeldOnceAndItsFileNamesTheHolder) {
  ASSERT_TRUE(dir.ok());
  InstanceLock first = lockCard(dir.path(), "0x23A");
  ASSERT_EQ(first.state, LockState::kHeld) << first.problem;
  EXPECT_TRUE(first.problem.empty());
  EXPECT_EQ(contents(lockPath("0x23A")), std::to_string(getpid()) + "\n");
  struct stat st {};
  ASSERT_EQ(stat(lockPath("0x23A").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666u); // every user's program writes its id into it

  // A second taker, even in this process, is refused and told who holds it; the file
  // keeps the holder's id (it is never truncated before the lock is held).
  const InstanceLock second = lockCard(dir.path(), "0x23A");
  EXPECT_EQ(second.state, LockState::kRefused);
  EXPECT_EQ(second.holder, getpid());
  EXPECT_EQ(contents(lockPath("0x23A")), std::to_string(getpid()) + "\n");
  // Another card is another lock.
  EXPECT_TRUE(lockCard(dir.path(), "0x282").held());

  // Released with its holder; the next one rewrites the id over a longer old text.
  first = InstanceLock();
  writeFile(lockPath("0x23A"), "4194304999999\n");
  const InstanceLock third = lockCard(dir.path(), "0x23A");
  EXPECT_TRUE(third.held());
  EXPECT_EQ(contents(lockPath("0x23A")), std::to_string(getpid()) + "\n");
}

TEST_F(InstanceLocks, TheKernelReleasesTheLocksOfAProcessThatDies) {
  ASSERT_TRUE(dir.ok());
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const InstanceLock card = lockCard(dir.path(), "0x23A");
    const InstanceLock folder = lockFolder(dir.path());
    const char ok = card.held() && folder.held() ? 'y' : 'n';
    [[maybe_unused]] const ssize_t n = write(ready[1], &ok, 1);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  close(ready[0]);
  ASSERT_EQ(ok, 'y');

  const InstanceLock card = lockCard(dir.path(), "0x23A");
  const InstanceLock folder = lockFolder(dir.path());
  EXPECT_EQ(card.state, LockState::kRefused);
  EXPECT_EQ(card.holder, child);
  EXPECT_EQ(folder.state, LockState::kRefused);
  EXPECT_EQ(folder.holder, child); // from the kernel's own list of locks

  // Killed, not ended: nothing of its own runs, and still nothing stale is left.
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(lockCard(dir.path(), "0x23A").held());
  EXPECT_TRUE(lockFolder(dir.path()).held());
}

TEST_F(InstanceLocks, AFileThatIsNotAPlainLockFileIsNeitherUsedNorWritten) {
  ASSERT_TRUE(dir.ok());
  const std::string target = dir.file("precious");
  writeFile(target, "keep me\n");
  namespace fs = std::filesystem;
  fs::create_symlink(target, lockPath("link"));
  fs::create_hard_link(target, lockPath("hard"));
  ASSERT_EQ(mkfifo(lockPath("fifo").c_str(), 0666), 0);
  fs::create_directory(lockPath("folder"));

  for (const char *key : {"link", "hard", "fifo", "folder"}) {
    const InstanceLock lock = lockCard(dir.path(), key);
    EXPECT_EQ(lock.state, LockState::kUnavailable) << key;
    EXPECT_NE(lock.problem.find(lockPath(key)), std::string::npos) << lock.problem;
  }
  EXPECT_EQ(contents(target), "keep me\n");
  EXPECT_TRUE(fs::is_symlink(lockPath("link")));

  // No lock folder at all: said, and the program goes on without it.
  const InstanceLock missing = lockCard(dir.file("none"), "0x23A");
  EXPECT_EQ(missing.state, LockState::kUnavailable);
  EXPECT_NE(missing.problem.find("No such file or directory"), std::string::npos)
      << missing.problem;
  EXPECT_EQ(lockFolder(dir.file("none")).state, LockState::kUnavailable);
}

TEST_F(InstanceLocks, AHolderThatWroteNoIdIsFoundInTheKernelsList) {
  ASSERT_TRUE(dir.ok());
  const InstanceLock first = lockCard(dir.path(), "0x23A");
  ASSERT_TRUE(first.held());
  writeFile(lockPath("0x23A"), "garbage\n");
  EXPECT_EQ(lockCard(dir.path(), "0x23A").holder, getpid());
}

} // namespace
} // namespace tavelor
