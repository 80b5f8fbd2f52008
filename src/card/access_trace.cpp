#include "card/access_trace.h"

namespace tavelor {

std::string formatTraceLine(double ms, const AccessEntry &e) {
  const char *kind = e.kind == AccessKind::kOutWord   ? "outw"
                     : e.kind == AccessKind::kOutByte ? "outb"
                                                      : "inb";
  char line[96];
  if (e.kind == AccessKind::kOutWord)
    std::snprintf(line, sizeof line, "%.3f %s 0x%04X 0x%04X", ms, kind, e.port, e.value);
  else
    std::snprintf(line, sizeof line, "%.3f %s 0x%04X 0x%02X", ms, kind, e.port, e.value & 0xFFu);
  std::string text(line);
  if (e.count > 1)
    text += " x" + std::to_string(e.count);
  return text;
}

AccessTrace::AccessTrace(std::FILE *file, Clock::time_point start) : file_(file), start_(start) {}

AccessTrace::~AccessTrace() {
  if (file_) {
    flush();
    std::fclose(file_);
  }
}

std::FILE *AccessTrace::open(const std::string &path) { return std::fopen(path.c_str(), "w"); }

bool AccessTrace::extendsPending(const AccessEntry &access) {
  if (access.kind != AccessKind::kInByte || !pending_ || pending_->port != access.port ||
      pending_->value != access.value)
    return false;
  pending_->count += access.count;
  return true;
}

void AccessTrace::record(const AccessEntry &access) {
  if (!extendsPending(access))
    record(access, Clock::now());
}

void AccessTrace::record(const AccessEntry &access, Clock::time_point when) {
  if (extendsPending(access))
    return;
  writePending();
  if (access.kind == AccessKind::kInByte) {
    pending_ = access;
    pendingWhen_ = when;
    return;
  }
  pending_ = access;
  pendingWhen_ = when;
  writePending();
}

void AccessTrace::writePending() {
  if (!pending_ || !file_)
    return;
  const double ms =
      std::chrono::duration<double, std::milli>(pendingWhen_ - start_).count();
  const std::string line = formatTraceLine(ms, *pending_);
  std::fputs(line.c_str(), file_);
  std::fputc('\n', file_);
  pending_.reset();
}

void AccessTrace::flush() {
  writePending();
  if (file_)
    std::fflush(file_);
}

} // namespace tavelor
