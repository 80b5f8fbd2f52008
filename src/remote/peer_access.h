#pragma once
// Who is at the other end of a control socket's connection, and whether they may drive the
// program: its own user always; with a socket group, also a peer whose group or one of whose
// supplementary groups it is. Nobody else, the superuser included.
#include <sys/types.h>

#include <optional>
#include <vector>

namespace tavelor {

struct PeerCredentials {
  bool known = false; // false: the system would not say (such a peer is refused)
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups; // the supplementary groups, read only when a socket group asks
};

// The credentials the peer of the connected Unix socket `fd` had when it connected.
// `withGroups`: also its supplementary groups (none when the system cannot give them).
PeerCredentials peerCredentials(int fd, bool withGroups);

bool peerMayDrive(const PeerCredentials &peer, uid_t ownUid, std::optional<gid_t> socketGroup);

} // namespace tavelor
