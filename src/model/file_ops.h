#pragma once
// What a file operation of the program reports, and the seam through which the saves reach
// the file system.  Error numbers, 0 for success:
//   2 file not found, 3 path not found, 4 too many open files, 5 access denied,
//   100 fewer bytes in the file than needed, 101 fewer bytes written than given (disk full),
//   29 write fault, 30 read fault (I/O errors), 199 any other system failure.
#include <cstddef>
#include <string>

#include <sys/types.h>

namespace tavelor {

struct ConfigResult {
  int error = 0;      // 0: success
  std::string path;   // the file the operation worked on
  std::string reason; // the system's words for the failure, empty on success
  bool ok() const { return error == 0; }
};

// Whether a failing system call was reading or writing the file: an I/O error is 30 for
// one and 29 for the other.
enum class FileAccess { kRead, kWrite };
// The error number of the file operations for the system's errno.
int configErrorNumber(int systemError, FileAccess access);

// The seam through which saveConfig reaches the file system, so that tests can inject
// failures.  Each call returns -1 and sets errno on failure, like the system call it stands
// for.
struct FileOps {
  int (*openTemp)(char *pathTemplate); // mkstemp
  ssize_t (*write)(int fd, const void *buf, std::size_t count);
  int (*fchmod)(int fd, mode_t mode);
  int (*fchown)(int fd, uid_t owner, gid_t group);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*rename)(const char *from, const char *to);
  int (*unlink)(const char *path);
  int (*syncDirectory)(const char *path); // open the directory, fsync it, close it
};
const FileOps &systemFileOps();

} // namespace tavelor
