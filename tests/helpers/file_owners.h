#pragma once
// Files of other users, and saving as a user without privileges, for the tests of where a save
// writes.  Run as the superuser, the tests give files away with chown and save as user 12345;
// run as an ordinary user, they save as that user, and the cases that need another user's
// files are skipped.
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace tavelor::testing {

inline constexpr uid_t kOtherUid = 12345;
inline constexpr gid_t kOtherGid = 12345;
inline constexpr uid_t kThirdUid = 23456;

inline bool runAsSuperuser() { return ::geteuid() == 0; }

inline struct stat statusOf(const std::string &path) {
  struct stat status {};
  ::lstat(path.c_str(), &status);
  return status;
}

// Until it ends, the effective user and group are 12345 when the tests run as the superuser;
// otherwise nothing changes.  Supplementary groups stay as they are.
class UnprivilegedSaver {
public:
  UnprivilegedSaver() {
    if (!runAsSuperuser())
      return;
    if (::setegid(kOtherGid) != 0 || ::seteuid(kOtherUid) != 0)
      std::abort();
    switched_ = true;
  }
  ~UnprivilegedSaver() {
    if (switched_ && (::seteuid(0) != 0 || ::setegid(0) != 0))
      std::abort();
  }
  UnprivilegedSaver(const UnprivilegedSaver &) = delete;
  UnprivilegedSaver &operator=(const UnprivilegedSaver &) = delete;

  // Who saves while the guard lives.
  static uid_t uid() { return runAsSuperuser() ? kOtherUid : ::geteuid(); }
  static gid_t gid() { return runAsSuperuser() ? kOtherGid : ::getegid(); }

private:
  bool switched_ = false;
};

} // namespace tavelor::testing
