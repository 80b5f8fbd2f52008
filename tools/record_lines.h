#pragma once
// Reading a run record line by line.  A line that is not an event (not JSON, nested deeper
// than a record nests, not an object, without its "t", "ms" and "event", or with a field of
// the wrong type or range) is refused with its line number, and reading goes on.
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tavelor {

struct RecordReadCounts {
  long long events = 0;
  long long refused = 0;
};

// The largest count a record field may hold: every whole number up to it is exact as a double.
inline constexpr long long kMaxRecordCount = 1LL << 53;

// Calls `onEvent` for each event in order, with its line as it stands in the file and its
// number; writes one line to `err` for each refused line:
//   tavelor-record: FILE:LINE: damaged line (REASON)
using RecordEventSink =
    std::function<void(const nlohmann::json &event, std::string_view line, long long number)>;
RecordReadCounts readRecordEvents(std::istream &in, const std::string &name, std::ostream &err,
                                  const RecordEventSink &onEvent);

// Whether `text` is a UTC or offset time as the record writes it: 2026-12-23T18:31:22.123Z.
bool isRecordTime(std::string_view text);

} // namespace tavelor
