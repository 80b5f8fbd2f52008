#pragma once
// One program per card and one per folder.  Both are flock locks, which the kernel drops when
// the process ends however it ends: nothing stale is ever left to clean up.
//
// The card lock is a file named after the card's key (its port address, "0x23A", or a
// LabJack's resolved address and port).  It lives in the folder of the group tavelor that the
// package makes, /run/lock/tavelor, where only the group's members (the users who may run
// `tavelor`) can make or open one; a build that is not installed uses /run/lock, with files
// only their owner may open.  Lock files are opened read-only and hold nothing: the holder
// is named from the kernel's list of locks.  The folder lock is taken on the working folder
// itself, where korvent.ini lives.
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace tavelor {

inline constexpr const char *kGroupCardLockFolder = "/run/lock/tavelor";
inline constexpr const char *kCardLockFolder = "/run/lock";

enum class LockState {
  kHeld,        // this process holds it
  kRefused,     // another process holds it; `holder` names it when it can be told
  kUnavailable, // it could not be taken safely; `problem` says why, and the program goes on
};

class InstanceLock {
public:
  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(InstanceLock &&other) noexcept;
  InstanceLock &operator=(InstanceLock &&other) noexcept;
  InstanceLock(const InstanceLock &) = delete;
  InstanceLock &operator=(const InstanceLock &) = delete;

  LockState state = LockState::kUnavailable;
  pid_t holder = 0;    // kRefused: the holding process, 0 when unknown
  std::string problem; // kUnavailable: one line, without the program's name

  bool held() const { return state == LockState::kHeld; }

private:
  friend InstanceLock lockCard(const std::string &, const std::string &);
  friend InstanceLock lockFolder(const std::string &);
  int fd_ = -1;
};

// The lock file's name for a card key: the key with every byte but letters, digits and
// ". _ - :" written as %HH, so that no key can leave the folder or hide another's name.
std::string cardLockName(const std::string &key);

// Where card locks are taken: the group's folder when it exists, otherwise every user's.
std::string cardLockFolder(const std::string &groupFolder = kGroupCardLockFolder,
                           const std::string &everyUsersFolder = kCardLockFolder);

// The card key of an XLD-48 address, "0x23A", and its name as the address list shows it, "$23A".
std::string cardKey(std::uint16_t portAddress);
std::string cardLabel(std::uint16_t portAddress);

// Takes the card lock in `folder`, without waiting.  A folder that every user may write takes
// files of this user that no one else may open (made 0600); any other folder takes files of
// its own group that others may not open (made 0660).  A file that is not so is unavailable.
InstanceLock lockCard(const std::string &folder, const std::string &key);
// Takes the lock on `folder` itself, without waiting.
InstanceLock lockFolder(const std::string &folder);

// The process that holds a flock lock on the file (device, inode), from /proc/locks; 0 when
// none is listed.
pid_t flockHolder(dev_t device, ino_t inode);

} // namespace tavelor
