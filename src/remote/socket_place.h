#pragma once
// Where a folder's program listens: $XDG_RUNTIME_DIR/tavelor/<16 hex digits>.sock, the digits
// the start of the SHA-256 of the folder's real path; without the variable, a folder of the
// user's own under /tmp. Used by the program and by tavelor-ctl alike.
#include <sys/types.h>

#include <optional>
#include <string>

namespace tavelor {

struct SocketPlace {
  std::string directory; // the folder that holds the socket
  std::string path;      // the socket itself
};

struct SocketPlaceResult {
  std::optional<SocketPlace> place;
  std::string error; // why there is none: the folder has no real path, or the path is too long
};

// Where the stations run as services listen: <kStationsDirectory>/NAME/control.sock.
inline constexpr const char *kStationsDirectory = "/run/tavelor";

// `runtimeDir` is $XDG_RUNTIME_DIR (null or empty when unset; a relative value counts as unset).
SocketPlaceResult socketPlaceFor(const std::string &folder, const char *runtimeDir, uid_t uid);

// The socket of the station `name` in `stations`; none when the name is empty, ".", "..", holds
// a "/", or makes the path too long.
SocketPlaceResult stationSocketPlace(const std::string &name,
                                     const std::string &stations = kStationsDirectory);

// Makes the socket's folder (mode 0700) when it is missing, then checks that it is a folder (not
// a link) owned by `uid` with mode 0700. Empty when it may be used, otherwise the reason.
std::string prepareSocketDirectory(const std::string &directory, uid_t uid);

// For a socket of a group: checks that `directory` is a folder (not a link) owned by `uid`, then
// gives it the group `gid` and mode 0750. Empty when it may be used, otherwise the reason.
std::string prepareGroupSocketDirectory(const std::string &directory, uid_t uid, gid_t gid);

} // namespace tavelor
