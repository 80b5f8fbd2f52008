#pragma once
// A test's client of the control socket: raw bytes out, lines back while the server's event
// loop runs.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>

#include "remote/event_loop.h"
#include "remote/line_reader.h"

namespace tavelor::testing {

class SocketClient {
public:
  explicit SocketClient(const std::string &path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
  }
  ~SocketClient() { ::close(fd_); }
  SocketClient(const SocketClient &) = delete;
  SocketClient &operator=(const SocketClient &) = delete;

  bool connected() const { return connected_; }
  int fd() const { return fd_; }

  void send(const std::string &bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n > 0)
        done += static_cast<std::size_t>(n);
      else if (n < 0 && errno != EAGAIN)
        return;
      else
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
  }

  // The next line, or nothing when the server closed the connection or the time ran out.
  std::optional<std::string> line() {
    std::string text;
    std::optional<std::string> got;
    waitUntil([&] {
      const auto r = reader_.next(text);
      if (r == LineReader::Result::Line) {
        got = text;
        return true;
      }
      return !pump();
    });
    return got;
  }

  // True once the server has closed the connection (everything sent before is read first).
  bool closedByServer() {
    return waitUntil([&] { return !pump(); });
  }

private:
  // Reads what has arrived; false at the end of the stream.
  bool pump() {
    char buffer[65536];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
      return false;
    if (n > 0)
      reader_.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    return true;
  }

  int fd_ = -1;
  bool connected_ = false;
  LineReader reader_;
};

} // namespace tavelor::testing
