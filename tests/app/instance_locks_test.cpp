// The instance locks: taken once, refused to a second taker with the holder named from the
// kernel's list, released by the kernel when the holder dies, and a lock file that someone
// outside the lock's users could open never used.  The card lock's folder is a scratch one,
// made like the package's group folder or like /run/lock; other users are forked children
// that give up the superuser's rights, so those cases need the superuser.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/instance_locks.h"
#include "helpers/file_owners.h"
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
  // The package's folder: 2770, root and the lock group.
  void makeGroupFolder() const {
    ASSERT_EQ(chown(dir.path().c_str(), 0, testing::kOtherGid), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 02770), 0);
  }
  TempDir dir;
};

// A process of another user, with these groups, that takes the card lock and reports what it
// got through `report`; it holds what it took until it is killed.
pid_t lockAs(uid_t uid, std::initializer_list<gid_t> groups, const std::string &folder,
             int report) {
  const pid_t child = fork();
  if (child != 0)
    return child;
  const std::vector<gid_t> list(groups);
  char state = 'x'; // could not become that user
  InstanceLock lock;
  if (setgroups(list.size(), list.data()) == 0 && setgid(list.front()) == 0 && setuid(uid) == 0) {
    lock = lockCard(folder, "0x23A");
    state = static_cast<char>('0' + static_cast<int>(lock.state));
  }
  [[maybe_unused]] const ssize_t n = write(report, &state, 1);
  pause();
  _exit(0);
}

std::optional<LockState> stateOf(int report) {
  char state = 0;
  if (read(report, &state, 1) != 1 || state < '0' || state > '2')
    return std::nullopt;
  return static_cast<LockState>(state - '0');
}

void endProcess(pid_t child) {
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
}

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

TEST_F(InstanceLocks, ACardIsHeldOnceAndItsFileHoldsNothing) {
  ASSERT_TRUE(dir.ok());
  // A umask that would close the file to the group: the lock's mode is set, not asked for.
  const mode_t umaskBefore = umask(0077);
  InstanceLock first = lockCard(dir.path(), "0x23A");
  umask(umaskBefore);
  ASSERT_EQ(first.state, LockState::kHeld) << first.problem;
  EXPECT_TRUE(first.problem.empty());
  EXPECT_EQ(contents(lockPath("0x23A")), "");
  struct stat st {};
  struct stat folder {};
  ASSERT_EQ(stat(lockPath("0x23A").c_str(), &st), 0);
  ASSERT_EQ(stat(dir.path().c_str(), &folder), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u); // every member of the folder's group opens it
  EXPECT_EQ(st.st_gid, folder.st_gid);

  // A second taker, even in this process, is refused and told who holds it, whatever the
  // file says.
  writeFile(lockPath("0x23A"), "1\n");
  const InstanceLock second = lockCard(dir.path(), "0x23A");
  EXPECT_EQ(second.state, LockState::kRefused);
  EXPECT_EQ(second.holder, getpid());
  // Another card is another lock.
  EXPECT_TRUE(lockCard(dir.path(), "0x282").held());

  // Released with its holder; the next one takes it and writes nothing.
  first = InstanceLock();
  EXPECT_TRUE(lockCard(dir.path(), "0x23A").held());
  EXPECT_EQ(contents(lockPath("0x23A")), "1\n");
}

TEST_F(InstanceLocks, ALockHeldByAnotherMemberIsRefusedWithTheHolderNamed) {
  if (!testing::runAsSuperuser())
    GTEST_SKIP() << "other users need the superuser";
  ASSERT_TRUE(dir.ok());
  makeGroupFolder();
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t member = lockAs(testing::kOtherUid, {testing::kOtherGid}, dir.path(), report[1]);
  ASSERT_GT(member, 0);
  ASSERT_EQ(stateOf(report[0]), LockState::kHeld);
  struct stat st {};
  ASSERT_EQ(stat(lockPath("0x23A").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, testing::kOtherUid);
  EXPECT_EQ(st.st_mode & 07777, 0660u);

  const InstanceLock refused = lockCard(dir.path(), "0x23A");
  EXPECT_EQ(refused.state, LockState::kRefused) << refused.problem;
  EXPECT_EQ(refused.holder, member);
  // A user outside the group cannot so much as open it, so cannot hold it either.
  const pid_t outsider = lockAs(testing::kThirdUid, {testing::kThirdUid}, dir.path(), report[1]);
  EXPECT_EQ(stateOf(report[0]), LockState::kUnavailable);
  endProcess(outsider);
  endProcess(member);

  // The member's file is a good lock for the next member.
  const pid_t next =
      lockAs(testing::kThirdUid, {testing::kThirdUid, testing::kOtherGid}, dir.path(), report[1]);
  EXPECT_EQ(stateOf(report[0]), LockState::kHeld);
  EXPECT_EQ(lockCard(dir.path(), "0x23A").holder, next);
  endProcess(next);
  close(report[0]);
  close(report[1]);
}

TEST_F(InstanceLocks, ALockFileThatOthersMayOpenIsNotUsed) {
  if (!testing::runAsSuperuser())
    GTEST_SKIP() << "files of other users and groups need the superuser";
  ASSERT_TRUE(dir.ok());
  const uid_t me = geteuid();
  const gid_t mine = getegid();
  const struct {
    mode_t folder;
    mode_t file;
    uid_t owner;
    gid_t group;
    const char *why;
  } cases[] = {
      // The group's folder: files of its group, closed to others.
      {02770, 0666, me, testing::kOtherGid, "users outside the group"},
      {02770, 0664, me, testing::kOtherGid, "users outside the group"},
      {02770, 0660, me, mine, "is not of the group"},
      // A folder every user may write: files of this user alone.
      {01777, 0666, me, mine, "other users may open"},
      {01777, 0640, me, mine, "other users may open"},
      {01777, 0600, testing::kOtherUid, mine, "belongs to another user"},
  };
  for (const auto &c : cases) {
    ASSERT_EQ(chown(dir.path().c_str(), 0, testing::kOtherGid), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), c.folder), 0);
    const std::string path = lockPath("0x23A");
    writeFile(path, "");
    ASSERT_EQ(chown(path.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(chmod(path.c_str(), c.file), 0);
    const InstanceLock lock = lockCard(dir.path(), "0x23A");
    EXPECT_EQ(lock.state, LockState::kUnavailable) << std::oct << c.folder << " " << c.file;
    EXPECT_NE(lock.problem.find(c.why), std::string::npos) << lock.problem;
    EXPECT_NE(lock.problem.find(path), std::string::npos) << lock.problem;
    EXPECT_TRUE(lock.problem.ends_with("; it is not used")) << lock.problem;
    EXPECT_EQ(testing::statusOf(path).st_mode & 07777, c.file); // left as it was
    std::filesystem::remove(path);
  }
  // Made there, the file is this user's alone.
  const InstanceLock made = lockCard(dir.path(), "0x23A");
  EXPECT_TRUE(made.held()) << made.problem;
  EXPECT_EQ(testing::statusOf(lockPath("0x23A")).st_mode & 07777, 0600u);
  EXPECT_EQ(testing::statusOf(lockPath("0x23A")).st_uid, me);
}

TEST(CardLockFolder, TheGroupsFolderWhereItIsOtherwiseEveryUsers) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  writeFile(dir.file("file"), "");
  EXPECT_EQ(cardLockFolder(dir.path(), "/run/lock"), dir.path());
  EXPECT_EQ(cardLockFolder(dir.file("none"), "/run/lock"), "/run/lock");
  EXPECT_EQ(cardLockFolder(dir.file("file"), "/run/lock"), "/run/lock");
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

} // namespace
} // namespace tavelor
