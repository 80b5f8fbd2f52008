#pragma once
// Where the program's control socket is and who besides its own user may drive it: --socket
// PATH and --socket-group GROUP. A socket of a group lies in a folder of the program's own,
// which it keeps at mode 0750 with that group; the socket itself is 0660.
#include <sys/types.h>

#include <optional>
#include <string>

namespace tavelor {

struct SocketOptions {
  std::string path;           // --socket; empty: the folder's own place in the runtime folder
  std::string groupName;      // --socket-group; empty: the program's user alone
  std::optional<gid_t> group; // the group's id, once finished
};

// Checked once the command line is read, before anything starts: the group is known and the
// program is in it, it comes with a socket, the socket's path fits and, for a group, its folder
// is the program's own (`uid`). A relative path is taken from `startupDirectory`. Empty when
// the options may be used, else why not (one line).
std::string finishSocketOptions(SocketOptions &options, const std::string &startupDirectory,
                                uid_t uid);

// The folder that holds `path`.
std::string socketDirectoryOf(const std::string &path);

} // namespace tavelor
