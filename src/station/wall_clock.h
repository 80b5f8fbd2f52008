#pragma once
// The wall clock a queue's start times are met by: the system's in a program, one the test
// sets in a test.  Only instants come from it; local times are resolved in the station's zone
// by the C library (queue_time.h).
#include <chrono>

namespace tavelor {

class WallClock {
public:
  virtual ~WallClock() = default;
  virtual std::chrono::system_clock::time_point now() const = 0;
};

class SystemWallClock final : public WallClock {
public:
  std::chrono::system_clock::time_point now() const override {
    return std::chrono::system_clock::now();
  }
};

} // namespace tavelor
