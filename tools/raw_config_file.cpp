/*
 * Reads the start of a regular file into a fixed buffer with plain system calls and returns either
 * the bytes or a reason, closing the descriptor on each way out after the open.
 */
#include "raw_config_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelor {

RawReadResult readRawConfigFile(const std::string &path) {
  RawReadResult result;
  // O_NONBLOCK keeps the open of a pipe without a writer from waiting, since the kind of file is
  // known only after fstat.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    result.error = "cannot open " + path + ": " + std::strerror(errno);
    return result;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    // The reason is built before close, which may change errno.
    result.error = "cannot read " + path + ": " + std::strerror(errno);
    ::close(fd);
    return result;
  }
  if (!S_ISREG(status.st_mode)) {
    result.error = path + " is not a regular file";
    ::close(fd);
    return result;
  }

  RawConfigFile file;
  file.size = static_cast<std::uint64_t>(status.st_size);
  std::size_t got = 0;
  while (got < file.bytes.size()) {
    // A read may return fewer bytes than asked for, so the next one goes on at `got` until the
    // buffer is full or the file ends.
    const ssize_t n = ::read(fd, file.bytes.data() + got, file.bytes.size() - got);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      result.error = "cannot read " + path + ": " + std::strerror(errno);
      ::close(fd);
      return result;
    }
    if (n == 0)
      break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // The length the read saw wins over the one stat gave, should the file change meanwhile.
  if (got < file.bytes.size())
    file.size = got;
  result.file = file;
  return result;
}

} // namespace tavelor
