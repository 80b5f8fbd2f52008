/*
 * Opens a path and accepts it only as a regular file, judging the type on the open descriptor, so
 * that it belongs to the very file that will be read.
 */
#include "regular_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tavelor {
namespace {

const char *kindOf(mode_t mode) {
  if (S_ISDIR(mode))
    return "a directory";
  if (S_ISFIFO(mode))
    return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode))
    return "a device";
  if (S_ISSOCK(mode))
    return "a socket";
  return "not a file";
}

} // namespace

RegularInput openRegularFile(const std::string &path) {
  // O_NONBLOCK: opening a FIFO for reading would wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0)
    return {-1, std::strerror(errno)};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Kept aside because close may overwrite errno.
    const int error = errno;
    ::close(fd);
    return {-1, std::strerror(error)};
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return {-1, std::string("not a regular file (") + kindOf(st.st_mode) + ")"};
  }
  // The flag served only the open; the caller gets a blocking descriptor.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0)
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return {fd, {}};
}

} // namespace tavelor
