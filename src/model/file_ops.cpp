/*
 * Translates errno values into the program's error numbers and supplies the table of real system
 * calls that the saves use by default.
 */
#include "model/file_ops.h"

#include <cerrno>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelor {

int configErrorNumber(int systemError, FileAccess access) {
  switch (systemError) {
  case ENOENT:
    return 2;
  case ENOTDIR:
  case ENAMETOOLONG:
  case ELOOP:
    return 3;
  case EMFILE:
  case ENFILE:
    return 4;
  case EACCES:
  case EPERM:
  case EISDIR:
  case EROFS:
  case ETXTBSY:
    return 5;
  case EIO:
    return access == FileAccess::kRead ? 30 : 29;
  case ENOSPC:
  case EDQUOT:
    return 101;
  default:
    return 199;
  }
}

const FileOps &systemFileOps() {
  // Built once, at the first call, and alive until the program ends, so the returned reference
  // stays valid as a default argument; lambdas without captures convert to the plain function
  // pointers.
  static const FileOps ops{
      +[](char *pathTemplate) { return ::mkstemp(pathTemplate); },
      +[](int fd, const void *buf, std::size_t count) { return ::write(fd, buf, count); },
      +[](int fd, mode_t mode) { return ::fchmod(fd, mode); },
      +[](int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); },
      +[](int fd) { return ::fsync(fd); },
      +[](int fd) { return ::close(fd); },
      +[](const char *from, const char *to) { return ::rename(from, to); },
      +[](const char *path) { return ::unlink(path); },
      +[](const char *path) {
        const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
          return -1;
        const int result = ::fsync(fd);
        // close may overwrite errno, so the value left by fsync is put back for the caller to read
        // after a -1.
        const int syncError = errno;
        ::close(fd);
        errno = syncError;
        return result;
      },
  };
  return ops;
}

} // namespace tavelor
