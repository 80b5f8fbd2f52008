/*
 * Opens one stream connection over a Unix socket and exchanges lines over it. open and openStation
 * find the socket's place, connect through connectTo and then check who runs the other end,
 * returning an empty text or the reason; only after an empty text may send and receive be used.
 * receive takes bytes into reader_ and hands out one line a call, and the destructor closes the
 * socket.
 */
#include "ctl_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tavelor {

CtlConnection::~CtlConnection() {
  if (fd_ >= 0)
    ::close(fd_);
}

namespace {

// Why `path` may not vouch for the station's program (owned by `owner` when it may), or empty.
std::string untrusted(const std::string &path, bool folder, uid_t *owner) {
  // lstat looks at the entry itself, so a symbolic link counts as neither folder nor socket and is
  // refused.
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0)
    return path + ": " + std::strerror(errno);
  // 022 is the write bit of group and of others: a folder of mode 0755 passes, 0775 does not.
  if (folder ? !S_ISDIR(st.st_mode) || (st.st_mode & 022) != 0 : !S_ISSOCK(st.st_mode))
    return path + (folder ? ": not a folder that only its owner may write in" : ": not a socket");
  *owner = st.st_uid;
  return {};
}

} // namespace

std::string CtlConnection::connectTo(const std::string &path, const std::string &nobodyThere) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // fd_ is closed only by the destructor, also when connect fails, so one object serves one
  // attempt.
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0)
    return std::string("socket: ") + std::strerror(errno);
  if (::connect(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
    const int error = errno;
    if (error == ENOENT || error == ECONNREFUSED)
      return nobodyThere;
    return path + ": " + std::strerror(error);
  }
  return {};
}

std::optional<uid_t> CtlConnection::peerUid() const {
  ucred peer{};
  socklen_t size = sizeof peer;
  // SO_PEERCRED gives the user id the kernel noted for the other end. When the call fails, the
  // empty optional compares unequal to any uid, so both callers refuse.
  if (::getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
    return std::nullopt;
  return peer.uid;
}

std::string CtlConnection::open(const std::string &folder) {
  const SocketPlaceResult place =
      socketPlaceFor(folder, std::getenv("XDG_RUNTIME_DIR"), ::geteuid());
  if (!place.place)
    return place.error;
  if (std::string why = connectTo(place.place->path, "no program is running in " + folder);
      !why.empty())
    return why;
  // Only a program of this user is told what to do, and only its answers are believed.
  if (peerUid() != ::geteuid())
    return place.place->path + ": the program there belongs to another user";
  return {};
}

std::string CtlConnection::openStation(const std::string &name, const std::string &stations) {
  const SocketPlaceResult place = stationSocketPlace(name, stations);
  if (!place.place)
    return "--station " + name + ": " + place.error;
  const std::string &path = place.place->path;
  if (std::string why = connectTo(path, "no station " + name + " is running (" + path + ")");
      !why.empty())
    return why;
  // These checks come after connecting, so a station that is not running is named as such first,
  // and before anything is sent.
  uid_t top = 0, folderOwner = 0, socketOwner = 0;
  if (std::string why = untrusted(stations, true, &top); !why.empty())
    return why;
  if (top != 0 && top != ::geteuid())
    return stations + ": owned by another user";
  if (std::string why = untrusted(place.place->directory, true, &folderOwner); !why.empty())
    return why;
  if (std::string why = untrusted(path, false, &socketOwner); !why.empty())
    return why;
  if (socketOwner != folderOwner || peerUid() != folderOwner)
    return path + ": the program there is not the station's own";
  return {};
}

bool CtlConnection::send(const std::string &line) {
  const std::string data = line + "\n";
  std::size_t done = 0;
  while (done < data.size()) {
    // send may take only part of the data, hence the loop; MSG_NOSIGNAL turns a closed connection
    // into an error instead of a SIGPIPE that would end the process.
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
    // Lines already held come first: one recv can bring several, and polling before handing them
    // out could wait although a line is already here.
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
