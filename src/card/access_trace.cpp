/*
 * Turns card accesses into lines of text and writes them to a file it owns. A read is held in
 * pending_ so that equal reads after it can fold into its count, while a write goes out at once,
 * behind any read still held, so the lines keep the order of the accesses. The first failure that
 * checkWritten sees ends the writing for good.
 */
#include "card/access_trace.h"

#include <cerrno>

namespace tavelor {

// For example, 1001 folded reads of 0x1C at port 0x222, begun at 12.5 ms, give "12.500 inb 0x0222
// 0x1C x1001".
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

AccessTrace::AccessTrace(std::FILE *file, Clock::time_point start, WriteFailed failed)
    : file_(file), start_(start), failed_(std::move(failed)) {}

AccessTrace::~AccessTrace() {
  if (file_) {
    flush();
    std::fclose(file_);
  }
}

std::FILE *AccessTrace::open(const std::string &path) { return std::fopen(path.c_str(), "w"); }

bool AccessTrace::extendsPending(const AccessEntry &access) {
  return pending_ && foldInto(*pending_, access);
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
  if (!pending_ || !file_ || !writing_)
    return;
  const double ms = std::chrono::duration<double, std::milli>(pendingWhen_ - start_).count();
  const std::string line = formatTraceLine(ms, *pending_);
  std::fputs(line.c_str(), file_);
  std::fputc('\n', file_);
  pending_.reset();
  checkWritten(false);
}

void AccessTrace::checkWritten(bool failedNow) {
  if (!writing_ || !(failedNow || std::ferror(file_)))
    return;
  const int error = errno != 0 ? errno : EIO;
  writing_ = false;
  if (failed_)
    failed_(error);
}

void AccessTrace::flush() {
  writePending();
  if (file_ && writing_) {
    // Cleared so that a failure reports the errno of this fflush and not one left by an earlier
    // call; checkWritten reports EIO where it finds 0.
    errno = 0;
    checkWritten(std::fflush(file_) != 0);
  }
}

} // namespace tavelor
