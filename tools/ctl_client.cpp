#include "ctl_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "remote/socket_place.h"

namespace tavelor {

CtlConnection::~CtlConnection() {
  if (fd_ >= 0)
    ::close(fd_);
}

std::string CtlConnection::open(const std::string &folder) {
  const SocketPlaceResult place = socketPlaceFor(folder, std::getenv("XDG_RUNTIME_DIR"), ::geteuid());
  if (!place.place)
    return place.error;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, place.place->path.c_str(), place.place->path.size() + 1);
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0)
    return std::string("socket: ") + std::strerror(errno);
  if (::connect(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
    const int error = errno;
    if (error == ENOENT || error == ECONNREFUSED)
      return "no program is running in " + folder;
    return place.place->path + ": " + std::strerror(error);
  }
  // Only a program of this user is told what to do, and only its answers are believed.
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid())
    return place.place->path + ": the program there belongs to another user";
  return {};
}

bool CtlConnection::send(const std::string &line) {
  const std::string data = line + "\n";
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t sent = ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR)
      continue;
    if (sent <= 0)
      return false;
    done += static_cast<std::size_t>(sent);
  }
  return true;
}

std::optional<std::string> CtlConnection::receive(int timeoutMs) {
  timedOut_ = false;
  std::string line;
  for (;;) {
    switch (reader_.next(line)) {
    case LineReader::Result::Line:
      return line;
    case LineReader::Result::TooLong:
      return std::nullopt;
    case LineReader::Result::None:
      break;
    }
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeoutMs);
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0) {
      timedOut_ = ready == 0;
      return std::nullopt;
    }
    char buffer[16384];
    const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return std::nullopt;
    reader_.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
  }
}

} // namespace tavelor
