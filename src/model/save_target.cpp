/*
 * Walks from a name to the file a save would write, one lstat per step: a link is judged, read and
 * joined to its folder, and the loop goes round with the new path until it meets something that is
 * no link. Nothing is opened or changed here, so a caller must look at the refusal before it uses
 * the path.
 */
#include "model/save_target.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "model/atomic_file.h"

namespace tavelor {
namespace {

// As many links in a row as the kernel follows in one path.
constexpr int kMaxLinks = 40;

SaveTarget refusal(const std::string &name, int error, std::string reason) {
  SaveTarget target;
  target.refusal = ConfigResult{error, name, std::move(reason)};
  return target;
}

SaveTarget systemRefusal(const std::string &name, int systemError) {
  return refusal(name, configErrorNumber(systemError, FileAccess::kWrite),
                 std::strerror(systemError));
}

bool readLink(const std::string &link, std::string &target) {
  std::vector<char> buffer(256);
  for (;;) {
    // readlink adds no terminating null and cuts a long target without an error, so a result that
    // fills the buffer counts as cut: 256 bytes read into 256 double the buffer and read again.
    const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (n < 0)
      return false;
    if (static_cast<std::size_t>(n) < buffer.size()) {
      target.assign(buffer.data(), static_cast<std::size_t>(n));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// The protected-symlinks rule: the follower's own link, or one that the folder's owner put
// there.
bool mayFollow(const std::string &link, const struct stat &linkStatus) {
  if (linkStatus.st_uid == ::geteuid())
    return true;
  struct stat folder {};
  return ::stat(folderOf(link).c_str(), &folder) == 0 && folder.st_uid == linkStatus.st_uid;
}

// A folder of "/" gets no second slash: "/" and "b" give "/b", while "/data" and "b" give
// "/data/b".
std::string joinLinkTarget(const std::string &link, const std::string &target) {
  if (!target.empty() && target.front() == '/')
    return target;
  const std::string folder = folderOf(link);
  return folder == "/" ? "/" + target : folder + "/" + target;
}

} // namespace

SaveTarget resolveSaveTarget(const std::string &name) {
  std::string path = name;
  for (int links = 0;; ++links) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
      // A missing folder gives ENOENT as well, so exists == false does not promise that a create
      // will succeed.
      if (errno != ENOENT)
        return systemRefusal(name, errno);
      SaveTarget target;
      target.path = path;
      return target;
    }
    if (S_ISLNK(status.st_mode)) {
      // Forty links have been followed by now; one more is refused, which also ends a loop of
      // links.
      if (links == kMaxLinks)
        return systemRefusal(name, ELOOP);
      if (!mayFollow(path, status))
        return refusal(name, 5,
                       "the symbolic link " + path +
                           " belongs to neither this user nor the owner of its folder");
      std::string next;
      if (!readLink(path, next))
        return systemRefusal(name, errno);
      path = joinLinkTarget(path, next);
      continue;
    }

    if (S_ISDIR(status.st_mode))
      return systemRefusal(name, EISDIR);
    if (!S_ISREG(status.st_mode))
      return refusal(name, 5, kNotARegularFile);
    // A write-protected file is refused by its mode bits (so also for the superuser) or by the
    // access rules.
    if ((status.st_mode & 0222) == 0)
      return systemRefusal(name, EACCES);
    // Asks for the effective user, the same one mayFollow compares owners with.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
      return systemRefusal(name, errno);
    SaveTarget target;
    target.path = path;
    target.exists = true;
    target.status = status;
    return target;
  }
}

} // namespace tavelor
