#pragma once
// A peer of the control socket that runs as another user: a child process that takes the
// user's ids and groups (the tests run as the superuser for it), connects, sends one line and
// hands back what it was told, while the parent's event loop serves it.
#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "remote/event_loop.h"
#include "remote/socket_client.h"

namespace tavelor::testing {

struct PeerAnswer {
  bool connected = false;
  std::string text; // what came back before the server closed, its first line, or 5 s passed
};

inline PeerAnswer askAsOtherUser(const std::string &path, uid_t uid, gid_t gid,
                                 const std::vector<gid_t> &groups, const std::string &line) {
  int out[2];
  if (::pipe(out) != 0)
    return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
      ::_exit(3);
    SocketClient client(path);
    if (!client.connected())
      ::_exit(4);
    client.send(line + "\n");
    char buffer[512] = {};
    std::string got;
    pollfd p{client.fd(), POLLIN, 0};
    while (got.find('\n') == std::string::npos && ::poll(&p, 1, 5000) > 0) {
      const ssize_t n = ::recv(client.fd(), buffer, sizeof buffer, 0);
      if (n <= 0)
        break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    const bool written =
        ::write(out[1], got.data(), got.size()) == static_cast<ssize_t>(got.size());
    ::_exit(written ? 0 : 5);
  }
  ::close(out[1]);
  int status = -1;
  PeerAnswer answer;
  if (waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }) && WIFEXITED(status) &&
      WEXITSTATUS(status) == 0) {
    answer.connected = true;
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
      answer.text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  return answer;
}

} // namespace tavelor::testing
