#pragma once
// Who runs the program, where and in which time zone, as the run record's start keeps it.
#include <chrono>
#include <string>

namespace tavelor {

struct ProcessContext {
  std::string user;      // the account's name; its number when it has none
  std::string host;      // the host's name
  std::string utcOffset; // the local time zone's offset at `when`: "+0100", "-0530"
};

ProcessContext processContext(std::chrono::system_clock::time_point when);

} // namespace tavelor
