/*
 * Works out where a control socket lies and gets its folder ready. socketPlaceFor and
 * stationSocketPlace only compute paths and create nothing; the two prepare functions act on the
 * folder itself. prepareSocketDirectory creates a missing folder but never repairs a wrong mode,
 * whereas prepareGroupSocketDirectory needs an existing folder and sets its group and mode.
 */
#include "remote/socket_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "model/sha256.h"

namespace tavelor {

SocketPlaceResult socketPlaceFor(const std::string &folder, const char *runtimeDir, uid_t uid) {
  // Resolving links gives every spelling of a folder the same digest, hence the same socket;
  // realpath allocates the result, which is freed below.
  char *real = ::realpath(folder.c_str(), nullptr);
  if (!real)
    return {std::nullopt, folder + ": " + std::strerror(errno)};
  const std::string realPath = real;
  std::free(real);

  SocketPlace place;
  if (runtimeDir && runtimeDir[0] == '/')
    place.directory = std::string(runtimeDir) + "/tavelor";
  else
    place.directory = "/tmp/tavelor-" + std::to_string(uid);
  // For uid 1000 without a runtime folder this gives /tmp/tavelor-1000/, 16 hex digits and
  // ".sock".
  place.path = place.directory + "/" + sha256Hex(realPath).substr(0, 16) + ".sock";
  if (place.path.size() >= sizeof(sockaddr_un{}.sun_path))
    return {std::nullopt, place.path + ": the path is too long for a socket"};
  return {place, {}};
}

SocketPlaceResult stationSocketPlace(const std::string &name, const std::string &stations) {
  // The name must stay a single path component, or the socket would land outside its own folder
  // under `stations`.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    return {std::nullopt, "a station's name is not empty, \".\" or \"..\" and holds no \"/\""};
  SocketPlace place{stations + "/" + name, stations + "/" + name + "/control.sock"};
  if (place.path.size() >= sizeof(sockaddr_un{}.sun_path))
    return {std::nullopt, place.path + ": the path is too long for a socket"};
  return {place, {}};
}

std::string prepareSocketDirectory(const std::string &directory, uid_t uid) {
  // An existing entry is accepted here and judged by the checks below; a missing parent is an
  // error.
  if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
    return directory + ": " + std::strerror(errno);
  struct stat st {};
  if (::lstat(directory.c_str(), &st) != 0)
    return directory + ": " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode))
    return directory + ": not a folder";
  if (st.st_uid != uid)
    return directory + ": owned by another user";
  // The mask includes the set-id and sticky bits, so 02700 is refused as well.
  if ((st.st_mode & 07777) != 0700)
    return directory + ": its mode is not 0700";
  return {};
}

std::string prepareGroupSocketDirectory(const std::string &directory, uid_t uid, gid_t gid) {
  // Through one descriptor, so the folder checked is the folder changed.
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return directory + ": " +
           (errno == ENOTDIR || errno == ELOOP ? "not a folder" : std::strerror(errno));
  struct stat st {};
  std::string why;
  // Failures are stored, not returned, so that the descriptor is closed on each path. The -1
  // leaves the owner unchanged, and the group is set before the mode grants it access.
  if (::fstat(fd, &st) != 0)
    why = directory + ": " + std::strerror(errno);
  else if (st.st_uid != uid)
    why = directory + ": owned by another user";
  else if (::fchown(fd, static_cast<uid_t>(-1), gid) != 0 || ::fchmod(fd, 0750) != 0)
    why = directory + ": " + std::strerror(errno);
  ::close(fd);
  return why;
}

} // namespace tavelor
