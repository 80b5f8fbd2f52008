#include "remote/control_server.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "model/origin_names.h"
#include "remote/peer_access.h"
#include "remote/rpc_protocol.h"

namespace tavelor {

struct ControlServer::Client {
  int fd = -1;
  std::unique_ptr<QSocketNotifier> readable;
  std::unique_ptr<QSocketNotifier> writable;
  LineReader reader;
  std::string unsent;
  RpcSession session{false, {}, true}; // the folder's own socket
  bool closed = false;
  int busy = 0; // handlers of this client on the stack; a busy client is never freed
};

// Marks a client busy for the whole of one handler. A request can run a nested event loop,
// in which the client may be closed and reaped; it is freed only once no handler holds it.
class ControlServer::Hold {
public:
  Hold(ControlServer &server, Client &client) : server_(server), client_(client) { ++client_.busy; }
  ~Hold() {
    if (--client_.busy == 0 && client_.closed)
      server_.scheduleReap();
  }
  Hold(const Hold &) = delete;
  Hold &operator=(const Hold &) = delete;

private:
  ControlServer &server_;
  Client &client_;
};

namespace {

std::string systemError(const std::string &what) { return what + ": " + std::strerror(errno); }

sockaddr_un addressOf(const std::string &path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

// A socket file left behind by a program that ended answers no connection.
bool somebodyListens(const sockaddr_un &address) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return false;
  const bool answered =
      ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 ||
      errno != ECONNREFUSED;
  ::close(fd);
  return answered;
}

} // namespace

ControlServer::ControlServer(RemoteTarget &target, Report report, QObject *parent)
    : QObject(parent), dispatcher_(target), report_(std::move(report)) {}

ControlServer::~ControlServer() {
  for (auto &client : clients_)
    if (client->fd >= 0)
      ::close(client->fd);
  if (listenFd_ < 0)
    return;
  ::close(listenFd_);
  // Only our own socket file goes: another program may have taken the name since.
  struct stat st {};
  if (::lstat(path_.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_)
    ::unlink(path_.c_str());
}

std::string ControlServer::listen(const SocketPlace &place, std::optional<gid_t> group) {
  if (listenFd_ >= 0)
    return path_ + ": already listening";
  if (std::string why = group ? prepareGroupSocketDirectory(place.directory, ::geteuid(), *group)
                              : prepareSocketDirectory(place.directory, ::geteuid());
      !why.empty())
    return why;
  const sockaddr_un address = addressOf(place.path);

  struct stat st {};
  if (::lstat(place.path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode))
      return place.path + ": exists and is not a socket";
    if (somebodyListens(address))
      return place.path + ": another program of this folder listens there";
    ::unlink(place.path.c_str());
  }

  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return systemError("socket");
  // The folder is the user's alone (0700), or the user's and the group's (0750), so the moment
  // before chmod exposes nothing to anybody else.
  if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
      (group && ::chown(place.path.c_str(), static_cast<uid_t>(-1), *group) != 0) ||
      ::chmod(place.path.c_str(), group ? 0660 : 0600) != 0 || ::listen(fd, 16) != 0 ||
      ::lstat(place.path.c_str(), &st) != 0) {
    std::string why = systemError(place.path);
    ::close(fd);
    return why;
  }
  listenFd_ = fd;
  path_ = place.path;
  group_ = group;
  device_ = st.st_dev;
  inode_ = st.st_ino;
  listenNotifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  connect(listenNotifier_.get(), &QSocketNotifier::activated, this, [this] { accept(); });
  return {};
}

void ControlServer::accept() {
  for (;;) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED)
        report_(systemError("control socket: accept"));
      return;
    }
    const PeerCredentials peer = peerCredentials(fd, group_.has_value());
    if (!peerMayDrive(peer, ::geteuid(), group_)) {
      // Not even the superuser drives another user's pump.
      const std::string line =
          rpc::errorLine(nullptr,
                         rpc::Error{rpc::kRefused, "Refused: not this user's program", {}}) +
          "\n";
      [[maybe_unused]] const ssize_t ignored =
          ::send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      ::close(fd);
      report_("control socket: refused a connection of uid " + std::to_string(peer.uid));
      continue;
    }
    auto client = std::make_unique<Client>();
    client->fd = fd;
    // Who the peer was when it connected: a later change of its ids does not change its name.
    client->session.by = socketOrigin(peer.uid);
    client->readable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    client->writable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    client->writable->setEnabled(false);
    Client *c = client.get();
    connect(client->readable.get(), &QSocketNotifier::activated, this, [this, c] { readFrom(*c); });
    connect(client->writable.get(), &QSocketNotifier::activated, this, [this, c] { writeTo(*c); });
    clients_.push_back(std::move(client));
  }
}

void ControlServer::readFrom(Client &client) {
  const Hold hold(*this, client);
  char buffer[16384];
  const ssize_t got = ::recv(client.fd, buffer, sizeof buffer, 0);
  if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
    close(client, {});
    return;
  }
  if (got < 0)
    return;
  client.reader.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
  // A request may run a nested event loop (a message box); this client waits until it is done.
  client.readable->setEnabled(false);
  std::string line;
  for (;;) {
    const LineReader::Result result = client.reader.next(line);
    if (result == LineReader::Result::None)
      break;
    if (result == LineReader::Result::TooLong) {
      send(client,
           rpc::errorLine(nullptr, rpc::errorOf(rpc::kLineTooLong,
                                                "a request line holds at most 65536 bytes")));
      if (!client.closed)
        writeTo(client);
      close(client, "control socket: closed a connection that sent a line over 64 KiB");
      return;
    }
    if (line.find_first_not_of(" \t") == std::string::npos)
      continue;
    if (auto reply = dispatcher_.handle(line, client.session))
      send(client, std::move(*reply));
    if (afterRequest_)
      afterRequest_();
    if (client.closed)
      return;
  }
  client.readable->setEnabled(true);
}

void ControlServer::send(Client &client, std::string line) {
  if (client.closed)
    return;
  client.unsent += line;
  client.unsent += '\n';
  if (client.unsent.size() > kMaxUnsent) {
    close(client, "control socket: dropped a client that does not read its replies");
    return;
  }
  if (!client.writable->isEnabled())
    writeTo(client);
}

void ControlServer::writeTo(Client &client) {
  const Hold hold(*this, client);
  while (!client.unsent.empty()) {
    const ssize_t sent =
        ::send(client.fd, client.unsent.data(), client.unsent.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
      if (errno == EINTR)
        continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        client.writable->setEnabled(true);
        return;
      }
      close(client, {});
      return;
    }
    client.unsent.erase(0, static_cast<std::size_t>(sent));
  }
  client.writable->setEnabled(false);
}

void ControlServer::eventLine(const std::string &json) {
  const std::string line = rpc::notificationLine("event", json);
  for (auto &client : clients_)
    if (client->session.subscribed)
      send(*client, line);
}

void ControlServer::close(Client &client, const std::string &why) {
  if (client.closed)
    return;
  client.closed = true;
  client.readable->setEnabled(false);
  client.writable->setEnabled(false);
  ::close(client.fd);
  client.fd = -1;
  if (!why.empty())
    report_(why);
  // The client may be in the middle of its own handler: it goes once the event loop is back.
  scheduleReap();
}

void ControlServer::scheduleReap() {
  if (reapPending_)
    return;
  reapPending_ = true;
  QTimer::singleShot(0, this, [this] { reap(); });
}

void ControlServer::reap() {
  reapPending_ = false;
  // A busy client asks again when its last handler returns.
  std::erase_if(clients_,
                [](const std::unique_ptr<Client> &c) { return c->closed && c->busy == 0; });
}

} // namespace tavelor
