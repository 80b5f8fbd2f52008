#include "remote/outbox.h"

namespace tavelor {

void Outbox::push(OutboxMessage message) {
  if (queue_.size() >= capacity_) {
    if (!queue_.empty())
      queue_.pop_front();
    ++droppedSinceGap_;
    ++droppedTotal_;
    if (capacity_ == 0)
      return;
  }
  queue_.push_back(std::move(message));
}

std::optional<OutboxMessage> Outbox::pop(const std::string &eventTopic) {
  if (droppedSinceGap_ > 0) {
    OutboxMessage gap{eventTopic, R"({"event":"gap","lost":)" + std::to_string(droppedSinceGap_) + "}", false, {}};
    droppedSinceGap_ = 0;
    return gap;
  }
  if (queue_.empty())
    return std::nullopt;
  OutboxMessage next = std::move(queue_.front());
  queue_.pop_front();
  return next;
}

} // namespace tavelor
