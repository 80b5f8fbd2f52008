/*
 * Checks the socket path and group and completes them in place: the path becomes absolute and the
 * group name becomes an id. finishSocketOptions stops at the first problem and returns it as text,
 * by which time the path may already be rewritten. Without a group, neither the group database nor
 * the socket's folder is looked at.
 */
#include "remote/socket_options.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace tavelor {

namespace {

std::optional<gid_t> groupNamed(const std::string &name) {
  std::vector<char> buffer(16384);
  group entry{};
  group *found = nullptr;
  // An unknown name returns 0 with `found` null, so both results are tested.
  if (::getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
    return std::nullopt;
  return found->gr_gid;
}

// chown() gives the socket and its folder the group only when the program is in it.
bool inGroup(gid_t gid) {
  // The effective group may be missing from the supplementary list, so it is compared separately.
  if (::getegid() == gid)
    return true;
  // A size of 0 only asks how many groups there are.
  const int count = ::getgroups(0, nullptr);
  if (count <= 0)
    return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = ::getgroups(count, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

} // namespace

// "/run/a/x.sock" gives "/run/a", "/x.sock" gives "/" and "x.sock" gives ".".
std::string socketDirectoryOf(const std::string &path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string finishSocketOptions(SocketOptions &options, const std::string &startupDirectory,
                                uid_t uid) {
  if (options.path.empty()) {
    if (!options.groupName.empty())
      return "--socket-group needs --socket PATH";
    return {};
  }
  if (options.path.back() == '/')
    return "--socket " + options.path + ": names a folder, not a socket";
  if (options.path.front() != '/')
    options.path = startupDirectory + "/" + options.path;
  // Measured after the startup directory is prepended; equality fails too, because the terminating
  // null needs a byte.
  if (options.path.size() >= sizeof(sockaddr_un{}.sun_path))
    return "--socket " + options.path + ": the path is too long for a socket";
  if (options.groupName.empty())
    return {};

  options.group = groupNamed(options.groupName);
  if (!options.group)
    return "--socket-group " + options.groupName + ": no such group";
  if (!inGroup(*options.group))
    return "--socket-group " + options.groupName + ": the program is not in this group";
  const std::string directory = socketDirectoryOf(options.path);
  struct stat st {};
  // lstat does not follow a link, so a linked folder fails the S_ISDIR test below.
  if (::lstat(directory.c_str(), &st) != 0)
    return "--socket " + options.path + ": its folder " + directory + ": " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode) || st.st_uid != uid)
    return "--socket " + options.path + ": its folder " + directory + " is not the program's own";
  return {};
}

} // namespace tavelor
