/*
 * A bounded queue that counts what it drops and reports the loss on the way out. With capacity 2,
 * pushing A, B and C drops A; pop then gives a gap event with a loss of 1, then B, then C.
 */
#include "remote/outbox.h"

#include "model/run_names.h"

namespace tavelor {

void Outbox::push(OutboxMessage message) {
  if (queue_.size() >= capacity_) {
    if (!queue_.empty())
      queue_.pop_front();
    ++droppedSinceGap_;
    ++droppedTotal_;
    // With no capacity the new message itself is the one counted as lost.
    if (capacity_ == 0)
      return;
  }
  queue_.push_back(std::move(message));
}

std::optional<OutboxMessage> Outbox::pop(const std::string &eventTopic) {
  // The gap is built here rather than queued, so it takes no room and cannot be dropped itself.
  if (droppedSinceGap_ > 0) {
    const std::string payload = "{\"" + std::string(recordFieldName(RecordField::kEvent)) +
                                "\":\"" + std::string(eventKindName(EventKind::kGap)) + "\",\"" +
                                std::string(recordFieldName(RecordField::kLost)) +
                                "\":" + std::to_string(droppedSinceGap_) + "}";
    OutboxMessage gap{eventTopic, payload, false, {}};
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
