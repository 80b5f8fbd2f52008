#pragma once
// tavelor-ctl's side of the control socket: one connection, requests out, lines back.
#include <optional>
#include <string>

#include "remote/line_reader.h"
#include "remote/socket_place.h"

namespace tavelor {

class CtlConnection {
public:
  CtlConnection() = default;
  ~CtlConnection();
  CtlConnection(const CtlConnection &) = delete;
  CtlConnection &operator=(const CtlConnection &) = delete;

  // Connects to the program of `folder`. Empty, or why no program of this user answers there.
  std::string open(const std::string &folder);
  // Connects to the station `name` run as a service, its socket in `stations`. Its program runs
  // as the service's user, not this one: it is believed when that user owns the socket and the
  // station's folder, which nobody else may write in, inside a stations folder that only the
  // superuser (or this user) may write in, so that nobody else could have put a socket there.
  std::string openStation(const std::string &name,
                          const std::string &stations = kStationsDirectory);
  // Sends one line (a "\n" is added). False when the program has gone.
  bool send(const std::string &line);
  // The next line; nothing when the program closed the connection, or after `timeoutMs`
  // (negative: wait as long as it takes).
  std::optional<std::string> receive(int timeoutMs);
  // Whether the last receive() ended because `timeoutMs` ran out.
  bool timedOut() const { return timedOut_; }

private:
  // Empty when connected to `path`; `nobodyThere` when no program listens there.
  std::string connectTo(const std::string &path, const std::string &nobodyThere);
  std::optional<uid_t> peerUid() const;

  int fd_ = -1;
  bool timedOut_ = false;
  LineReader reader_;
};

} // namespace tavelor
