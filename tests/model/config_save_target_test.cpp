// Which file a save writes: the one the name reaches through its links, with its owner, group
// and mode, never a device, FIFO or socket; in place where no new file can take its place.
#include "model/config_image_io.h"
#include "model/save_target.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include "helpers/file_owners.h"
#include "helpers/temp_dir.h"

namespace tavelor {
namespace {

namespace fs = std::filesystem;
using testing::kOtherGid;
using testing::kOtherUid;
using testing::kThirdUid;
using testing::runAsSuperuser;
using testing::statusOf;
using testing::UnprivilegedSaver;

ConfigImageBytes filled(std::uint8_t value) {
  ConfigImageBytes bytes;
  bytes.fill(value);
  return bytes;
}
// The two images differ in every byte, so a file that mixes them equals neither.
const ConfigImageBytes kOld = filled(0x11);
const ConfigImageBytes kNew = filled(0x22);

std::vector<std::uint8_t> readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
std::vector<std::uint8_t> asVector(const ConfigImageBytes &bytes) {
  return {bytes.begin(), bytes.end()};
}
// Truncating an existing file keeps its inode, owner and mode, and a link is followed. Tests that
// set these beforehand can therefore refill a file without losing them.
void writeFile(const std::string &path, const ConfigImageBytes &bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char *>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

class SaveTargetTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(temp.ok()) << std::strerror(errno);
    // The unprivileged saver must reach into the folder.
    ::chmod(temp.path().c_str(), 0755);
  }
  // Runs before the fixture's TempDir is destroyed. A folder left at 0555 would keep an ordinary
  // user from deleting what is in it. Links are skipped because chmod would act on what they lead
  // to.
  void TearDown() override {
    for (const auto &entry : fs::recursive_directory_iterator(temp.path()))
      if (!entry.is_symlink() && entry.is_directory())
        ::chmod(entry.path().c_str(), 0755);
  }

  std::string file(const std::string &name) const { return temp.file(name); }
  // The umask takes bits away from the mode given to mkdir, so the chmod after it sets the exact
  // one. With umask 022 a folder asked for with 0777 would otherwise end up as 0755.
  std::string folder(const std::string &name, mode_t mode = 0755) const {
    const std::string path = temp.file(name);
    ::mkdir(path.c_str(), mode);
    ::chmod(path.c_str(), mode);
    return path;
  }
  // Every name under the folder, links as links.
  std::set<std::string> entries() const {
    std::set<std::string> names;
    // The iterator does not enter folders through links by default, so a link adds just its own
    // name, even where it leads back up the tree.
    for (const auto &entry : fs::recursive_directory_iterator(temp.path()))
      names.insert(entry.path().lexically_relative(temp.path()).string());
    return names;
  }

  testing::TempDir temp{"tavelor-target"};
};

TEST_F(SaveTargetTest, ALinkStaysALinkAndTheFileItLeadsToGetsTheNewBytes) {
  struct Case {
    const char *name;
    std::vector<std::pair<std::string, std::string>> links; // name, target text
    std::string reached;                                    // relative to the folder
  };
  const std::string absolute = file("store/real.ini");
  // In the third case korvent.ini leads to store/hop.ini, whose text "real.ini" counts from the
  // folder holding that link, which gives store/real.ini. Counted from the top folder it would
  // name a file that does not exist.
  const Case cases[] = {
      {"relative", {{"korvent.ini", "store/real.ini"}}, "store/real.ini"},
      {"absolute", {{"korvent.ini", absolute}}, "store/real.ini"},
      {"a link to a link",
       {{"korvent.ini", "store/hop.ini"}, {"store/hop.ini", "real.ini"}},
       "store/real.ini"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty layout. fs::remove deletes the link itself, not the file
    // behind it.
    fs::remove_all(temp.path() + "/store");
    fs::remove(file("korvent.ini"));
    folder("store");
    writeFile(file("store/real.ini"), kOld);
    ::chmod(file("store/real.ini").c_str(), 0640);
    for (const auto &[name, target] : c.links)
      fs::create_symlink(target, file(name));
    const std::set<std::string> before = entries();

    const ConfigResult saved = writeConfigImage(file("korvent.ini"), kNew);
    ASSERT_TRUE(saved.ok()) << saved.reason;
    for (const auto &[name, target] : c.links) {
      EXPECT_TRUE(fs::is_symlink(file(name))) << name;
      EXPECT_EQ(fs::read_symlink(file(name)).string(), target) << name;
    }
    EXPECT_EQ(readFile(file(c.reached)), asVector(kNew));
    // The mask drops the file type bits and leaves the permissions, which must still be the 0640
    // set before the save.
    EXPECT_EQ(statusOf(file(c.reached)).st_mode & 07777, 0640u);
    EXPECT_EQ(entries(), before); // no temporary file left anywhere
  }

  // A link that leads nowhere names the file to create.
  fs::remove_all(temp.path() + "/store");
  fs::remove(file("korvent.ini"));
  folder("store");
  fs::create_symlink("store/new.ini", file("korvent.ini"));
  // The target does not exist yet, so the save creates it in store. Renaming onto the link's own
  // name would have replaced the link with a file.
  ASSERT_TRUE(writeConfigImage(file("korvent.ini"), kNew).ok());
  EXPECT_TRUE(fs::is_symlink(file("korvent.ini")));
  EXPECT_EQ(readFile(file("store/new.ini")), asVector(kNew));

  // Links in a ring lead nowhere: error 3, as the system gives for too many links.
  fs::remove(file("korvent.ini"));
  fs::create_symlink("ring.ini", file("korvent.ini"));
  fs::create_symlink("korvent.ini", file("ring.ini"));
  const std::set<std::string> before = entries();
  EXPECT_EQ(writeConfigImage(file("korvent.ini"), kNew).error, 3);
  EXPECT_EQ(entries(), before);
  EXPECT_TRUE(fs::is_symlink(file("korvent.ini")));
}

TEST_F(SaveTargetTest, ALinkIsFollowedOnlyWhenTheSaverOrTheFolderOwnerOwnsIt) {
  if (!runAsSuperuser())
    GTEST_SKIP() << "links of other users need the superuser";
  struct Case {
    uid_t linkOwner;
    uid_t folderOwner;
    bool followed;
  };
  // The saver is the superuser here, user 0. A link is followed if its owner is the saver or owns
  // the folder; the first case is neither, as a link of kOtherUid lies in a folder of user 0.
  const Case cases[] = {
      {kOtherUid, 0, false},        // someone who may write the folder aims the save elsewhere
      {kOtherUid, kOtherUid, true}, // the folder owner's own link
      {0, kOtherUid, true},         // the saver's own link
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "link of " << c.linkOwner << " in a folder of " << c.folderOwner);
    fs::remove_all(temp.path() + "/shared");
    // The folder is open to all users but has no sticky bit. Linux's own protection against links
    // of other users covers sticky folders only, so the refusal has to come from the save itself.
    const std::string shared = folder("shared", 0777);
    ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, 0), 0);
    // Written again in each round, because a followed link leaves kNew in it.
    writeFile(file("elsewhere.ini"), kOld);
    const std::string link = shared + "/korvent.ini";
    fs::create_symlink(file("elsewhere.ini"), link);
    // lchown changes the owner of the link; chown would follow it and change elsewhere.ini
    // instead.
    ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, 0), 0);
    const std::set<std::string> before = entries();

    const ConfigResult saved = writeConfigImage(link, kNew);
    EXPECT_EQ(saved.error, c.followed ? 0 : 5);
    EXPECT_EQ(readFile(file("elsewhere.ini")), asVector(c.followed ? kNew : kOld));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(entries(), before);
    if (!c.followed) {
      // The error names the link, which is what has to be changed, not the file it leads to.
      EXPECT_EQ(saved.path, link);
      EXPECT_NE(saved.reason.find("symbolic link"), std::string::npos) << saved.reason;
    }
  }
}

TEST_F(SaveTargetTest, TheSuperuserSavingAUsersFileLeavesItTheUsers) {
  if (!runAsSuperuser())
    GTEST_SKIP() << "another user's file needs the superuser";
  writeFile(file("korvent.ini"), kOld);
  ASSERT_EQ(::chown(file("korvent.ini").c_str(), kOtherUid, kOtherGid + 1), 0);
  ::chmod(file("korvent.ini").c_str(), 0640);
  // The inode number tells the two ways of saving apart. A new file renamed into place has another
  // number, since both exist until the rename, while a file written in place keeps its own. With a
  // new file, owner, group and mode all have to be carried over.
  const ino_t before = statusOf(file("korvent.ini")).st_ino;

  ASSERT_TRUE(writeConfigImage(file("korvent.ini"), kNew).ok());
  const struct stat after = statusOf(file("korvent.ini"));
  EXPECT_EQ(after.st_uid, kOtherUid);
  EXPECT_EQ(after.st_gid, kOtherGid + 1);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_NE(after.st_ino, before); // replaced in one step, as ever
  EXPECT_EQ(readFile(file("korvent.ini")), asVector(kNew));
  EXPECT_EQ(entries(), std::set<std::string>{"korvent.ini"});
}

TEST_F(SaveTargetTest, ADeviceAFifoOrASocketIsNeverReplaced) {
  struct Case {
    const char *name;
    mode_t type;
  };
  const Case cases[] = {{"fifo", S_IFIFO}, {"socket", S_IFSOCK}, {"device", S_IFCHR}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = file(c.name);
    if (c.type == S_IFIFO) {
      ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
    } else if (c.type == S_IFSOCK) {
      // Binding creates the socket's node in the folder, and the node stays there after the
      // descriptor is closed.
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      // The structure starts zeroed and the copy leaves out its last byte, so the path ends in a
      // zero even if it had to be cut.
      std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
      ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
      ::close(fd);
    } else if (!runAsSuperuser() || ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
      continue; // a device node of its own needs the superuser
    }
    // By its own name and through a link.
    const std::string link = path + ".link";
    fs::create_symlink(path, link);
    for (const std::string &name : {path, link}) {
      const std::set<std::string> before = entries();
      // Opening a FIFO just for writing waits for a reader, so a save that opened first and looked
      // at the type later could hang here. A rename would replace the node without complaint,
      // which the type check below would show.
      const ConfigResult saved = writeConfigImage(name, kNew);
      EXPECT_EQ(saved.error, 5) << name;
      EXPECT_EQ(saved.reason, "not a regular file");
      // The path is the name the caller gave, so a save through the link reports the link and not
      // the node behind it.
      EXPECT_EQ(saved.path, name);
      EXPECT_EQ(statusOf(path).st_mode & S_IFMT, c.type);
      EXPECT_EQ(entries(), before);
    }
  }
}

TEST_F(SaveTargetTest, WhereTheFolderRefusesANewFileTheFileIsWrittenInPlace) {
  // The folder is the superuser's, or the saver's own without write permission.
  const std::string locked = folder("locked", runAsSuperuser() ? 0755 : 0555);
  const std::string path = locked + "/korvent.ini";
  if (runAsSuperuser()) {
    writeFile(path, kOld);
    // The file goes to kOtherUid while the folder stays with the superuser at 0755, so that user
    // may change the file but cannot add another beside it.
    ASSERT_EQ(::chown(path.c_str(), kOtherUid, kOtherGid), 0);
  } else {
    ::chmod(locked.c_str(), 0755);
    // The folder has to be writable for a moment to create the file in it, and is locked again
    // before the save.
    writeFile(path, kOld);
    ::chmod(locked.c_str(), 0555);
  }
  ::chmod(path.c_str(), 0604);
  const struct stat before = statusOf(path);

  // The results live outside the inner block, so the checks run after the UnprivilegedSaver is
  // gone and a failing ASSERT cannot return while it is active.
  ConfigResult saved;
  ConfigResult protectedSave;
  ConfigResult newFile;
  {
    UnprivilegedSaver saver;
    saved = writeConfigImage(path, kNew);
    newFile = writeConfigImage(locked + "/other.ini", kNew);
  }
  ASSERT_TRUE(saved.ok()) << saved.reason;
  const struct stat after = statusOf(path);
  EXPECT_EQ(readFile(path), asVector(kNew));
  // The same inode shows that the bytes went into the existing file, so its owner and mode did not
  // have to be restored.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_mode, before.st_mode);
  // Nothing to write in place: the folder's refusal stands.
  EXPECT_EQ(newFile.error, 5);
  EXPECT_EQ(entries(), (std::set<std::string>{"locked", "locked/korvent.ini"}));

  // A write-protected file stays refused.
  ::chmod(path.c_str(), 0444);
  {
    UnprivilegedSaver saver;
    protectedSave = writeConfigImage(path, kOld);
  }
  EXPECT_EQ(protectedSave.error, 5);
  EXPECT_EQ(readFile(path), asVector(kNew));
}

TEST_F(SaveTargetTest, AGroupWriterWhoMayNotGiveTheFileAwayWritesItInPlace) {
  if (!runAsSuperuser())
    GTEST_SKIP() << "another user's file needs the superuser";
  const std::string shared = folder("shared", 0777);
  const std::string path = shared + "/korvent.ini";
  writeFile(path, kOld);
  // The folder would accept a new file, but an ordinary user cannot hand one over to kThirdUid. A
  // replacement would change the owner, so the save must use the group's write permission from
  // mode 0664 and write in place.
  ASSERT_EQ(::chown(path.c_str(), kThirdUid, kOtherGid), 0);
  ::chmod(path.c_str(), 0664);
  const ino_t inode = statusOf(path).st_ino;

  ConfigResult saved;
  {
    UnprivilegedSaver saver;
    saved = writeConfigImage(path, kNew);
  }
  ASSERT_TRUE(saved.ok()) << saved.reason;
  const struct stat after = statusOf(path);
  EXPECT_EQ(after.st_uid, kThirdUid);
  EXPECT_EQ(after.st_gid, kOtherGid);
  EXPECT_EQ(after.st_mode & 07777, 0664u);
  EXPECT_EQ(after.st_ino, inode);
  EXPECT_EQ(readFile(path), asVector(kNew));
  // If a temporary file was tried before falling back to writing in place, it must be gone again.
  EXPECT_EQ(entries(), (std::set<std::string>{"shared", "shared/korvent.ini"}));
}

// Shared with stopAfterAPiece, which writes on its first call only, so it must be 0 when a save
// with that stub starts.
int gWrites = 0;
// Fails as a folder that accepts no new file does, which is the error that sends the save to
// writing in place.
int refuseTemp(char *) {
  errno = EACCES;
  return -1;
}
// Passes on up to 700 bytes once and then reports 0 bytes written without setting errno.
ssize_t stopAfterAPiece(int fd, const void *buf, std::size_t count) {
  if (gWrites++ == 0)
    return ::write(fd, buf, count < 700 ? count : 700);
  return 0;
}

// The same through the seam, for any user.  In place is not crash-safe: a write that stops
// leaves the file short, and says so.
TEST_F(SaveTargetTest, InPlaceWritingReportsAWriteThatStops) {
  const std::string path = file("korvent.ini");
  writeFile(path, kOld);
  FileOps ops = systemFileOps();
  ops.openTemp = refuseTemp;
  const ino_t inode = statusOf(path).st_ino;
  ASSERT_TRUE(writeConfigImage(path, kNew, ops).ok());
  EXPECT_EQ(readFile(path), asVector(kNew));
  EXPECT_EQ(statusOf(path).st_ino, inode);

  ops.write = stopAfterAPiece;
  gWrites = 0;
  // The file holds kNew by now. Only openTemp and write are replaced, so everything else works on
  // the real file.
  const ConfigResult saved = writeConfigImage(path, kOld, ops);
  EXPECT_EQ(saved.error, 101);
  // The size is 700 and not 6326, so the rest of the earlier contents is lost, whereas a failed
  // save through a temporary file keeps the old file whole.
  EXPECT_EQ(readFile(path).size(), 700u);
}

} // namespace
} // namespace tavelor
