#pragma once
// A written record of every card access, one line each as it happens:
//   <ms since start, 3 decimals> <outw|outb|inb> 0x<port> 0x<value>[ x<count>]
// A run of equal reads at one port becomes one line with its count.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "card/access_entry.h"

namespace tavelor {

std::string formatTraceLine(double millisecondsSinceStart, const AccessEntry &entry);

class AccessTrace {
public:
  using Clock = std::chrono::steady_clock;

  // Told once, with the errno, when the file takes no more lines; the trace then stops.
  using WriteFailed = std::function<void(int error)>;

  // Takes ownership of `file` (closed on destruction).
  AccessTrace(std::FILE *file, Clock::time_point start, WriteFailed failed = {});
  ~AccessTrace();
  AccessTrace(const AccessTrace &) = delete;
  AccessTrace &operator=(const AccessTrace &) = delete;

  // Opens `path` for writing; nullopt-like null pointer on failure (errno set).
  static std::FILE *open(const std::string &path);

  void record(const AccessEntry &access, Clock::time_point when);
  // The same at the clock's time now, read only when the access begins a new line (a read
  // that repeats the pending one only counts).
  void record(const AccessEntry &access);
  // Writes a pending read run and flushes the file.
  void flush();

private:
  bool extendsPending(const AccessEntry &access);
  void writePending();
  void checkWritten(bool failedNow);

  std::FILE *file_;
  Clock::time_point start_;
  std::optional<AccessEntry> pending_;
  Clock::time_point pendingWhen_;
  WriteFailed failed_;
  bool writing_ = true;
};

} // namespace tavelor
