#include "app/instance_locks.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

namespace tavelor {

namespace {

InstanceLock unavailable(std::string problem) {
  InstanceLock lock;
  lock.state = LockState::kUnavailable;
  lock.problem = std::move(problem);
  return lock;
}

std::string because(const std::string &what, int error) {
  return what + ": " + std::strerror(error);
}

std::string groupName(gid_t group) {
  struct group entry {};
  struct group *found = nullptr;
  std::vector<char> buffer(4096);
  if (getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
    return found->gr_name;
  return std::to_string(group);
}

// A flock lock needs only a read descriptor, so whoever may open the file may hold the lock:
// the file must be closed to everyone but the folder's own users.  In a folder every user
// may write (/run/lock) that is its owner alone; in a group's folder (/run/lock/tavelor),
// that group.  Empty when the file is a good lock.
std::string whyNotALock(const std::string &path, const struct stat &file,
                        const struct stat &folder) {
  // Only a plain file of one name: a second name could be some other file's.
  if (!S_ISREG(file.st_mode) || file.st_nlink != 1)
    return "the card lock " + path + " is not a plain file";
  if ((folder.st_mode & S_IWOTH) != 0) {
    if (file.st_uid != geteuid())
      return "the card lock " + path + " belongs to another user";
    if ((file.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH)) != 0)
      return "other users may open the card lock " + path;
    return {};
  }
  if (file.st_gid != folder.st_gid)
    return "the card lock " + path + " is not of the group " + groupName(folder.st_gid);
  if ((file.st_mode & (S_IROTH | S_IWOTH)) != 0)
    return "users outside the group " + groupName(folder.st_gid) + " may open the card lock " +
           path;
  return {};
}

// Opens the existing file, or makes it; never follows a link, never truncates.
int openLockFile(const std::string &path, mode_t mode, bool &made) {
  made = false;
  constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Without O_CREAT first: in a sticky folder the kernel refuses O_CREAT on a file of
    // another user (protected_regular), though opening it is allowed.
    int fd = open(path.c_str(), kFlags);
    if (fd >= 0 || errno != ENOENT)
      return fd;
    fd = open(path.c_str(), kFlags | O_CREAT | O_EXCL, mode);
    if (fd >= 0) {
      made = true;
      return fd;
    }
    if (errno != EEXIST)
      return -1;
  }
  errno = EEXIST;
  return -1;
}

} // namespace

InstanceLock::~InstanceLock() {
  if (fd_ >= 0)
    close(fd_); // releases the lock
}

InstanceLock::InstanceLock(InstanceLock &&other) noexcept
    : state(other.state), holder(other.holder), problem(std::move(other.problem)),
      fd_(std::exchange(other.fd_, -1)) {}

InstanceLock &InstanceLock::operator=(InstanceLock &&other) noexcept {
  if (this != &other) {
    if (fd_ >= 0)
      close(fd_);
    state = other.state;
    holder = other.holder;
    problem = std::move(other.problem);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

std::string cardLockName(const std::string &key) {
  std::string name = "tavelor-card-";
  for (const char c : key) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= 'a' && byte <= 'z') || c == '_' || c == '-' || c == ':' || c == '.') {
      name.push_back(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", byte);
      name += hex;
    }
  }
  return name + ".lock";
}

InstanceLock lockCard(const std::string &folder, const std::string &key) {
  struct stat place {};
  if (stat(folder.c_str(), &place) != 0)
    return unavailable(because("cannot examine the card lock folder " + folder, errno));
  const std::string path = folder + "/" + cardLockName(key);
  const mode_t mode = (place.st_mode & S_IWOTH) != 0 ? 0600 : 0660;
  bool made = false;
  const int fd = openLockFile(path, mode, made);
  if (fd < 0)
    return unavailable(because("cannot open the card lock " + path, errno));
  InstanceLock lock;
  lock.fd_ = fd;
  // Exactly the lock's mode, whatever the umask took from it.
  if (made && fchmod(fd, mode) != 0)
    return unavailable(because("cannot set the mode of the card lock " + path, errno));
  struct stat st {};
  if (fstat(fd, &st) != 0)
    return unavailable(because("cannot examine the card lock " + path, errno));
  if (const std::string why = whyNotALock(path, st, place); !why.empty())
    return unavailable(why + "; it is not used");

  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK)
      return unavailable(because("cannot lock " + path, errno));
    // The kernel's list, not anything in the file: nothing is written into a lock file,
    // and whatever a file says could be anyone's text.
    lock.state = LockState::kRefused;
    lock.holder = flockHolder(st.st_dev, st.st_ino);
    return lock;
  }
  lock.state = LockState::kHeld;
  return lock;
}

std::string cardLockFolder(const std::string &groupFolder, const std::string &everyUsersFolder) {
  struct stat st {};
  return stat(groupFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? groupFolder
                                                                    : everyUsersFolder;
}

InstanceLock lockFolder(const std::string &folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return unavailable(because("cannot open the folder " + folder + " to lock it", errno));
  InstanceLock lock;
  lock.fd_ = fd;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK)
      return unavailable(because("cannot lock the folder " + folder, errno));
    struct stat st {};
    lock.state = LockState::kRefused;
    lock.holder = fstat(fd, &st) == 0 ? flockHolder(st.st_dev, st.st_ino) : 0;
    return lock;
  }
  lock.state = LockState::kHeld;
  return lock;
}

pid_t flockHolder(dev_t device, ino_t inode) {
  // "1: FLOCK  ADVISORY  WRITE 4242 08:01:1311 0 EOF"; a waiter's line starts "1: -> FLOCK".
  std::ifstream locks("/proc/locks");
  char wanted[64];
  std::snprintf(wanted, sizeof wanted, "%02x:%02x:%llu", major(device), minor(device),
                static_cast<unsigned long long>(inode));
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, file;
    long pid = 0;
    if (fields >> number >> kind >> mode >> access >> pid >> file && kind == "FLOCK" &&
        file == wanted && pid > 0)
      return static_cast<pid_t>(pid);
  }
  return 0;
}

std::string cardKey(std::uint16_t portAddress) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%X", portAddress);
  return text;
}

std::string cardLabel(std::uint16_t portAddress) {
  char text[8];
  std::snprintf(text, sizeof text, "$%X", portAddress);
  return text;
}

} // namespace tavelor
