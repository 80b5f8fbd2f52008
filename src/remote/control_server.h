#pragma once
// The control socket: a Unix stream socket that takes JSON-RPC requests, one a line, from the
// user's own processes (and, with a socket group, that group's), on the UI thread's event loop.
// Nothing here ever blocks: sockets are non-blocking, a client's unsent replies are capped, and a
// client that never reads is dropped.
#include <sys/types.h>

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "remote/line_reader.h"
#include "remote/rpc_dispatcher.h"
#include "remote/socket_place.h"

class QSocketNotifier;

namespace tavelor {

class ControlServer : public QObject {
  Q_OBJECT
public:
  static constexpr std::size_t kMaxUnsent = 1 << 20; // bytes waiting for one client

  using Report = std::function<void(const std::string &line)>;
  ControlServer(RemoteTarget &target, Report report, QObject *parent = nullptr);
  ~ControlServer() override;

  // Makes the socket's folder when missing, then listens. Empty when listening, else the reason.
  // With `group`, the folder must be the program's own already; it becomes 0750 and the socket
  // 0660, both of that group, and the group's peers are taken too.
  std::string listen(const SocketPlace &place, std::optional<gid_t> group = std::nullopt);
  const std::string &path() const { return path_; }

  // Runs after each request that was answered or carried out (the status may have changed).
  void setAfterRequest(std::function<void()> afterRequest) {
    afterRequest_ = std::move(afterRequest);
  }

  // Sends one record event (a JSON object's text) to every client that has subscribed.
  void eventLine(const std::string &json);
  // The connections not yet freed (a closed one goes once the event loop is back).
  std::size_t clientCount() const { return clients_.size(); }

private:
  struct Client;
  class Hold;
  void accept();
  void readFrom(Client &client);
  void writeTo(Client &client);
  void send(Client &client, std::string line);
  void close(Client &client, const std::string &why);
  void scheduleReap();
  void reap();

  RpcDispatcher dispatcher_;
  Report report_;
  std::function<void()> afterRequest_;
  int listenFd_ = -1;
  std::unique_ptr<QSocketNotifier> listenNotifier_;
  std::string path_;
  std::optional<gid_t> group_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::vector<std::unique_ptr<Client>> clients_;
  bool reapPending_ = false;
};

} // namespace tavelor
