#pragma once
// tavelor-ctl's side of the control socket: one connection, requests out, lines back.
#include <optional>
#include <string>

#include "remote/line_reader.h"

namespace tavelor {

class CtlConnection {
public:
  CtlConnection() = default;
  ~CtlConnection();
  CtlConnection(const CtlConnection &) = delete;
  CtlConnection &operator=(const CtlConnection &) = delete;

  // Connects to the program of `folder`. Empty, or why no program of this user answers there.
  std::string open(const std::string &folder);
  // Sends one line (a "\n" is added). False when the program has gone.
  bool send(const std::string &line);
  // The next line; nothing when the program closed the connection, or after `timeoutMs`
  // (negative: wait as long as it takes).
  std::optional<std::string> receive(int timeoutMs);
  // Whether the last receive() ended because `timeoutMs` ran out.
  bool timedOut() const { return timedOut_; }

private:
  int fd_ = -1;
  bool timedOut_ = false;
  LineReader reader_;
};

} // namespace tavelor
