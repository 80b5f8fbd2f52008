#pragma once
// The run queue's record event: `queue` with its action and what the action concerns.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/run_names.h"
#include "station/record_event.h"

namespace tavelor {

struct QueueEventInfo {
  QueueAction action = QueueAction::kChanged;
  std::optional<std::int64_t> index;   // the entry, from 0
  std::string_view name = {};          // its method's name (the stored 8-bit text)
  std::string_view startAt = {};       // the instant its start time resolved to, UTC
  std::optional<std::int64_t> lateMs;  // how late a timed entry began
  std::optional<std::int64_t> entries; // how many the queue holds
  std::string_view reason = {};        // why it paused
  std::string_view by = {};            // who paused it
};

RecordEvent queueEvent(const QueueEventInfo &info);

} // namespace tavelor
