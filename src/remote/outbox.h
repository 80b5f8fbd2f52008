#pragma once
// Messages waiting for the broker: at most `capacity`; when full the oldest goes and is counted,
// so that the next message out can say how many were lost. Not thread-safe on its own.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace tavelor {

struct OutboxMessage {
  std::string topic;
  std::string payload;
  bool retain = false;
  std::string correlation; // MQTT 5's Correlation Data of a reply; empty: none
};

class Outbox {
public:
  explicit Outbox(std::size_t capacity) : capacity_(capacity) {}

  void push(OutboxMessage message);
  // The next message to publish: a `gap` event first when messages were dropped since the last.
  std::optional<OutboxMessage> pop(const std::string &eventTopic);

  std::size_t size() const { return queue_.size(); }
  std::uint64_t droppedTotal() const { return droppedTotal_; }

private:
  std::size_t capacity_;
  std::deque<OutboxMessage> queue_;
  std::uint64_t droppedSinceGap_ = 0;
  std::uint64_t droppedTotal_ = 0;
};

} // namespace tavelor
