#pragma once
// The access trace as a program runs it (--trace FILE): every access on disk within 250 ms, at
// the end of its cycle tick, or else by a timer that an access outside a tick starts, so that a
// running cycle needs no timer of its own.  A trace that cannot be written is told once on
// stderr; the program runs on without it.
#include <QTimer>

#include <memory>
#include <string>

#include "card/access_trace.h"
#include "card/observed_port_io.h"

namespace tavelor {

class CardTrace {
public:
  // `path` empty: no trace.  `program` names the stderr line.
  CardTrace(const char *program, const std::string &path, AccessTrace::Clock::time_point start);
  ~CardTrace();
  CardTrace(const CardTrace &) = delete;
  CardTrace &operator=(const CardTrace &) = delete;

  // What the card's ports tell of each access; none when there is no trace.
  ObservedPortIo::Listener listener();
  // A cycle tick has ended: its accesses go to the file now, and the timer is not needed.
  void tickEnded();
  void flush();

private:
  std::unique_ptr<AccessTrace> trace_;
  QTimer flushTimer_;
};

} // namespace tavelor
