#include "app/instance_locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

namespace tavelor {

namespace {

constexpr std::size_t kPidTextMax = 16;

InstanceLock unavailable(std::string problem) {
  InstanceLock lock;
  lock.state = LockState::kUnavailable;
  lock.problem = std::move(problem);
  return lock;
}

std::string because(const std::string &what, int error) {
  return what + ": " + std::strerror(error);
}

// The process id the holder wrote, 0 when the file holds none (the holder may be between
// taking the lock and writing it).
pid_t writtenPid(int fd) {
  char text[kPidTextMax + 1] = {};
  const ssize_t n = pread(fd, text, kPidTextMax, 0);
  if (n <= 0)
    return 0;
  long pid = 0;
  const auto [end, ec] = std::from_chars(text, text + n, pid);
  if (ec != std::errc() || pid <= 0 || pid > 0x3FFFFFFF || (end != text + n && *end != '\n'))
    return 0;
  return static_cast<pid_t>(pid);
}

bool writePid(int fd) {
  const std::string text = std::to_string(getpid()) + "\n";
  return ftruncate(fd, 0) == 0 &&
         pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

// Opens the existing file, or makes it; never follows a link, never truncates.
int openLockFile(const std::string &path, bool &made) {
  made = false;
  constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Without O_CREAT first: in a sticky folder the kernel refuses O_CREAT on a file of
    // another user (protected_regular), though opening it is allowed.
    int fd = open(path.c_str(), kFlags);
    if (fd >= 0 || errno != ENOENT)
      return fd;
    fd = open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0644);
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
  const std::string path = folder + "/" + cardLockName(key);
  bool made = false;
  const int fd = openLockFile(path, made);
  if (fd < 0)
    return unavailable(because("cannot open the card lock " + path, errno));
  InstanceLock lock;
  lock.fd_ = fd;
  struct stat st {};
  if (fstat(fd, &st) != 0)
    return unavailable(because("cannot examine the card lock " + path, errno));
  // Only a plain file of one name: writing the process id into anything else (a device, a
  // second name of some other file) would write where the lock has no business.
  if (!S_ISREG(st.st_mode) || st.st_nlink != 1)
    return unavailable("the card lock " + path + " is not a plain file; it is not used");
  // Made by us: every user's program must be able to write its process id into it.
  if (made && fchmod(fd, 0666) != 0)
    return unavailable(because("cannot share the card lock " + path, errno));

  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK)
      return unavailable(because("cannot lock " + path, errno));
    lock.state = LockState::kRefused;
    lock.holder = writtenPid(fd);
    if (lock.holder == 0)
      lock.holder = flockHolder(st.st_dev, st.st_ino);
    return lock;
  }
  lock.state = LockState::kHeld;
  if (!writePid(fd))
    lock.problem = because("cannot write the process id into " + path, errno);
  return lock;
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

} // namespace tavelor
