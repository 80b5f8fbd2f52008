#pragma once
// Reading a run record line by line.  A line that is not an event (not JSON, not an object,
// or without its "t", "ms" and "event") is refused with its line number, and reading goes on.
#include <functional>
#include <iosfwd>
#include <string>

#include <nlohmann/json.hpp>

namespace tavelor {

struct RecordReadCounts {
  long long events = 0;
  long long refused = 0;
};

// Calls `onEvent` for each event in order; writes one line to `err` for each refused line:
//   tavelor-record: FILE:LINE: damaged line (REASON)
RecordReadCounts readRecordEvents(std::istream &in, const std::string &name, std::ostream &err,
                                  const std::function<void(const nlohmann::json &)> &onEvent);

} // namespace tavelor
