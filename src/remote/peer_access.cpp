#include "remote/peer_access.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#ifndef SO_PEERGROUPS
#define SO_PEERGROUPS 59 // Linux 4.13
#endif

namespace tavelor {

namespace {

bool readGroups(int fd, std::vector<gid_t> &groups) {
  // The kernel says how much room it needs when the first guess is too small.
  groups.resize(32);
  for (int attempt = 0; attempt < 4; ++attempt) {
    socklen_t size = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &size) == 0) {
      groups.resize(size / sizeof(gid_t));
      return true;
    }
    if (errno != ERANGE)
      return false;
    groups.resize(size / sizeof(gid_t) + 1);
  }
  return false;
}

} // namespace

PeerCredentials peerCredentials(int fd, bool withGroups) {
  PeerCredentials peer;
  ucred cred{};
  socklen_t size = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0)
    return peer;
  peer.uid = cred.uid;
  peer.gid = cred.gid;
  peer.known = true;
  if (withGroups && !readGroups(fd, peer.groups))
    peer.groups.clear(); // the peer's own group still counts; none of the others is guessed

  return peer;
}

bool peerMayDrive(const PeerCredentials &peer, uid_t ownUid, std::optional<gid_t> socketGroup) {
  if (!peer.known)
    return false;
  if (peer.uid == ownUid)
    return true;
  if (!socketGroup)
    return false;
  return peer.gid == *socketGroup ||
         std::find(peer.groups.begin(), peer.groups.end(), *socketGroup) != peer.groups.end();
}

} // namespace tavelor
