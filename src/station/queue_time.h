#pragma once
// A queue entry's start time: ISO 8601 with an offset ("2027-03-28T02:30:00+01:00", "...Z") is
// that instant; without one it is a local time in the station's zone, which on a
// daylight-saving day may not exist or may exist twice: both are refused, never guessed.
#include <chrono>
#include <string>
#include <string_view>

namespace tavelor {

struct StartTime {
  std::chrono::system_clock::time_point instant{};
  std::string error; // empty: `instant` holds
};

// Resolves `text` once; the zone is the C library's (TZ) at the time of the call.
StartTime resolveStartTime(std::string_view text);

} // namespace tavelor
