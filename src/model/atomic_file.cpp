#include "model/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelor {
namespace {

ConfigResult writeFailure(const std::string &path, int systemError) {
  return ConfigResult{configErrorNumber(systemError, FileAccess::kWrite), path,
                      std::strerror(systemError)};
}

mode_t currentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

} // namespace

std::string folderOf(const std::string &path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  if (slash == 0)
    return "/";
  return path.substr(0, slash);
}

ConfigResult writeFileAtomically(const std::string &path, std::span<const std::uint8_t> bytes,
                                 const FileOps &ops) {
  // What a plain create would meet: a directory cannot be emptied, and a write-protected
  // file is refused by its mode bits (so also for the superuser) or by the access rules.
  mode_t mode = 0666 & ~currentUmask();
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode))
      return writeFailure(path, EISDIR);
    if ((status.st_mode & 0222) == 0)
      return writeFailure(path, EACCES);
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
      return writeFailure(path, errno);
    mode = status.st_mode & 0777;
  } else if (errno != ENOENT) {
    return writeFailure(path, errno);
  }

  std::string tempName = path + ".XXXXXX";
  std::vector<char> pathTemplate(tempName.begin(), tempName.end());
  pathTemplate.push_back('\0');
  int fd = ops.openTemp(pathTemplate.data());
  if (fd < 0)
    return writeFailure(path, errno);
  tempName = pathTemplate.data();

  // Until the rename the old file is untouched; every failure up to there only has to take
  // the temporary file away again.
  auto abandon = [&](ConfigResult result) {
    if (fd >= 0)
      ops.close(fd);
    ops.unlink(tempName.c_str());
    return result;
  };

  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ops.write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return abandon(writeFailure(path, errno));
    if (n == 0)
      return abandon(ConfigResult{101, path,
                                  "only " + std::to_string(written) + " of " +
                                      std::to_string(bytes.size()) + " bytes could be written"});
    written += static_cast<std::size_t>(n);
  }

  if (ops.fchmod(fd, mode) != 0)
    return abandon(writeFailure(path, errno));
  if (ops.fsync(fd) != 0)
    return abandon(writeFailure(path, errno));
  const int closeResult = ops.close(fd);
  fd = -1; // closed even when close reports an error
  if (closeResult != 0)
    return abandon(writeFailure(path, errno));
  if (ops.rename(tempName.c_str(), path.c_str()) != 0)
    return abandon(writeFailure(path, errno));

  // A file system that cannot sync a directory says so with EINVAL; nothing more can be done
  // there.
  if (ops.syncDirectory(folderOf(path).c_str()) != 0 && errno != EINVAL)
    return writeFailure(path, errno);
  return ConfigResult{0, path, {}};
}

} // namespace tavelor
