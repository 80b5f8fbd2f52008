#include "model/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/save_target.h"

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

ConfigResult writeAll(int fd, const std::string &path, std::span<const std::uint8_t> bytes,
                      const FileOps &ops) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ops.write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return writeFailure(path, errno);
    if (n == 0)
      return ConfigResult{101, path,
                          "only " + std::to_string(written) + " of " +
                              std::to_string(bytes.size()) + " bytes could be written"};
    written += static_cast<std::size_t>(n);
  }
  return ConfigResult{0, path, {}};
}

// The existing file emptied and written where it stands.  Not crash-safe: a crash or a full
// disk in the middle leaves a short file.  Taken only where no new file could take the old
// one's place: the folder refuses a new file, or the new file could not be given the old
// owner.
ConfigResult writeInPlace(const std::string &name, const std::string &file,
                          std::span<const std::uint8_t> bytes, const FileOps &ops) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0)
    return writeFailure(name, errno);
  // The name may have been given to something else since it was looked at.
  struct stat status {};
  ConfigResult result{0, name, {}};
  if (::fstat(fd, &status) != 0)
    result = writeFailure(name, errno);
  else if (!S_ISREG(status.st_mode))
    result = ConfigResult{5, name, kNotARegularFile};
  else if (::ftruncate(fd, 0) != 0)
    result = writeFailure(name, errno);
  else
    result = writeAll(fd, name, bytes, ops);
  if (result.ok() && ops.fsync(fd) != 0)
    result = writeFailure(name, errno);
  if (ops.close(fd) != 0 && result.ok())
    result = writeFailure(name, errno);
  return result;
}

bool folderRefuses(int systemError) { return systemError == EACCES || systemError == EPERM; }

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
  const SaveTarget target = resolveSaveTarget(path);
  if (!target.refusal.ok())
    return target.refusal;
  const mode_t mode = target.exists ? (target.status.st_mode & 0777) : (0666 & ~currentUmask());

  // The new file is made beside the file it replaces, which is not always beside the name.
  std::string tempName = target.path + ".XXXXXX";
  std::vector<char> pathTemplate(tempName.begin(), tempName.end());
  pathTemplate.push_back('\0');
  int fd = ops.openTemp(pathTemplate.data());
  if (fd < 0) {
    if (target.exists && folderRefuses(errno))
      return writeInPlace(path, target.path, bytes, ops);
    return writeFailure(path, errno);
  }
  tempName = pathTemplate.data();

  // Until the rename the old file is untouched; every failure up to there only has to take
  // the temporary file away again.
  auto abandon = [&](ConfigResult result) {
    if (fd >= 0)
      ops.close(fd);
    ops.unlink(tempName.c_str());
    return result;
  };

  if (ConfigResult written = writeAll(fd, path, bytes, ops); !written.ok())
    return abandon(written);
  // The file stays its owner's, also when the superuser saves it.  A saver who may write the
  // file but may not give it away writes it in place.
  if (target.exists) {
    struct stat made {};
    if (::fstat(fd, &made) != 0)
      return abandon(writeFailure(path, errno));
    if ((made.st_uid != target.status.st_uid || made.st_gid != target.status.st_gid) &&
        ops.fchown(fd, target.status.st_uid, target.status.st_gid) != 0) {
      if (errno != EPERM)
        return abandon(writeFailure(path, errno));
      abandon(ConfigResult{});
      return writeInPlace(path, target.path, bytes, ops);
    }
  }
  if (ops.fchmod(fd, mode) != 0)
    return abandon(writeFailure(path, errno));
  if (ops.fsync(fd) != 0)
    return abandon(writeFailure(path, errno));
  const int closeResult = ops.close(fd);
  fd = -1; // closed even when close reports an error
  if (closeResult != 0)
    return abandon(writeFailure(path, errno));
  if (ops.rename(tempName.c_str(), target.path.c_str()) != 0)
    return abandon(writeFailure(path, errno));

  // A file system that cannot sync a directory says so with EINVAL; nothing more can be done
  // there.
  if (ops.syncDirectory(folderOf(target.path).c_str()) != 0 && errno != EINVAL)
    return writeFailure(path, errno);
  return ConfigResult{0, path, {}};
}

} // namespace tavelor
