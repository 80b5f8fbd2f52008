/*
 * Connects an AccessTrace to the card's access listener and bounds the wait for a flush with a
 * one-shot timer. An empty path or a failed open leaves trace_ null, which turns the other methods
 * into no-ops.
 */
#include "app/card_trace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "model/message_text.h"

namespace tavelor {

namespace {
constexpr int kFlushMs = 250;
} // namespace

CardTrace::CardTrace(const char *program, const std::string &path,
                     AccessTrace::Clock::time_point start) {
  if (path.empty())
    return;
  const auto failed = [program, path](int error) {
    std::fprintf(stderr, "%s: cannot write the trace %s: %s; going on without it\n", program,
                 messageText(path).c_str(), std::strerror(error));
  };
  std::FILE *file = AccessTrace::open(path);
  if (!file) {
    failed(errno);
    return;
  }
  trace_ = std::make_unique<AccessTrace>(file, start, failed);
  flushTimer_.setSingleShot(true);
  flushTimer_.setInterval(kFlushMs);
  QObject::connect(&flushTimer_, &QTimer::timeout, [this] { trace_->flush(); });
}

CardTrace::~CardTrace() { flush(); }

ObservedPortIo::Listener CardTrace::listener() {
  if (!trace_)
    return {};
  return [this](const AccessEntry &access) {
    trace_->record(access);
    // A running timer is not restarted, so the 250 ms count from the first unflushed access and a
    // steady stream of accesses cannot postpone the flush.
    if (!flushTimer_.isActive())
      flushTimer_.start();
  };
}

void CardTrace::tickEnded() {
  if (!trace_)
    return;
  trace_->flush();
  flushTimer_.stop();
}

void CardTrace::flush() {
  if (trace_)
    trace_->flush();
}

} // namespace tavelor
