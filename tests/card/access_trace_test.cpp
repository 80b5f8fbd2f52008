#include "card/access_trace.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace tavelor {
namespace {

std::string readAll(std::FILE *f) {
  std::rewind(f);
  std::string s;
  char buf[256];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
    s.append(buf, n);
  return s;
}

TEST(AccessTrace, FormatsEachKindWithItsWidth) {
  EXPECT_EQ(formatTraceLine(0.0, {AccessKind::kOutWord, 0x23A, 0x333, 1}),
            "0.000 outw 0x023A 0x0333");
  EXPECT_EQ(formatTraceLine(12.3456, {AccessKind::kOutByte, 0x23B, 0x07, 1}),
            "12.346 outb 0x023B 0x07");
  EXPECT_EQ(formatTraceLine(1000.0, {AccessKind::kInByte, 0x23B, 0xFF, 1001}),
            "1000.000 inb 0x023B 0xFF x1001");
}

TEST(AccessTrace, FoldsARunOfEqualReadsIntoOneLine) {
  std::FILE *tmp = std::tmpfile();
  ASSERT_NE(tmp, nullptr);
  const auto start = AccessTrace::Clock::now();
  {
    AccessTrace trace(tmp, start);
    trace.record({AccessKind::kOutByte, 0x23B, 0x04, 1}, start);
    for (int i = 0; i < 1001; ++i)
      trace.record({AccessKind::kInByte, 0x23B, 0xFF, 1}, start);
    trace.record({AccessKind::kOutByte, 0x23B, 0x00, 1}, start);
    trace.record({AccessKind::kInByte, 0x23A, 0x1C, 1}, start);
    trace.flush();
    const std::string text = readAll(tmp);
    EXPECT_EQ(text, "0.000 outb 0x023B 0x04\n"
                    "0.000 inb 0x023B 0xFF x1001\n"
                    "0.000 outb 0x023B 0x00\n"
                    "0.000 inb 0x023A 0x1C\n");
    // The trace owns the file from here on; keep it open for its destructor.
  }
}

TEST(AccessTrace, AFileThatTakesNoMoreLinesIsToldOnceAndTheTraceStops) {
  std::FILE *full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  std::vector<int> told;
  {
    AccessTrace trace(full, AccessTrace::Clock::now(), [&](int error) { told.push_back(error); });
    // Enough lines to fill the stream's buffer, then flushes, as the running program makes.
    for (int i = 0; i < 2000; ++i) {
      trace.record({AccessKind::kOutWord, 0x23A, static_cast<std::uint16_t>(i), 1},
                   AccessTrace::Clock::now());
      if (i % 500 == 0)
        trace.flush();
    }
    trace.flush();
  }
  EXPECT_EQ(told, std::vector<int>{ENOSPC});
}

TEST(AccessTrace, ARunReadsTheClockOnlyAtItsFirstRead) {
  std::FILE *tmp = std::tmpfile();
  ASSERT_NE(tmp, nullptr);
  const auto start = AccessTrace::Clock::now() - std::chrono::hours(1);
  AccessTrace trace(tmp, start);
  // The run begins at an hour after start; the reads that follow it take no time of their own.
  trace.record({AccessKind::kInByte, 0x23B, 0xFF, 1}, start + std::chrono::hours(1));
  for (int i = 0; i < 1000; ++i)
    trace.record({AccessKind::kInByte, 0x23B, 0xFF, 1});
  trace.record({AccessKind::kOutByte, 0x23B, 0x00, 1});
  trace.flush();
  const std::string text = readAll(tmp);
  EXPECT_EQ(text.substr(0, text.find('\n')), "3600000.000 inb 0x023B 0xFF x1001");
  // The next line is timed when it is recorded: now, an hour and a little after start.
  const double next = std::stod(text.substr(text.find('\n') + 1));
  EXPECT_GE(next, 3600000.0);
  EXPECT_LT(next, 3660000.0);
}

} // namespace
} // namespace tavelor
