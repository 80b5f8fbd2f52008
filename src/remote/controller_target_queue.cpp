// The run queue's requests on the program's queue.
#include "remote/controller_target.h"

namespace tavelor {

// Queue requests go straight to the queue, without request() or asRequest(), and its text is
// returned unchanged. With no queue set, each of them answers kNoQueue.
std::string ControllerTarget::queueAdd(QueueEntry entry) {
  return queue_ ? queue_->add(std::move(entry)) : kNoQueue;
}

std::string ControllerTarget::queueSet(std::vector<QueueEntry> entries) {
  return queue_ ? queue_->set(std::move(entries)) : kNoQueue;
}

std::string ControllerTarget::queueRemove(std::size_t index) {
  return queue_ ? queue_->remove(index) : kNoQueue;
}

std::string ControllerTarget::queueClear() { return queue_ ? queue_->clear() : kNoQueue; }

std::string ControllerTarget::queueStart() { return queue_ ? queue_->start() : kNoQueue; }

// The only queue call that hands on who asked, so requestFrom() must have set by_ beforehand.
std::string ControllerTarget::queuePause() { return queue_ ? queue_->pause(by_) : kNoQueue; }

std::string ControllerTarget::queueResume() { return queue_ ? queue_->resume() : kNoQueue; }

std::string ControllerTarget::queueSkip() { return queue_ ? queue_->skip() : kNoQueue; }

} // namespace tavelor
