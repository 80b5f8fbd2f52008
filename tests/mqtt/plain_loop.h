#pragma once
// The test's own thread as the program's loop would be without Qt: it polls against a deadline
// and takes the requests that the bridge's network thread hands over.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "remote/mqtt_bridge.h"

namespace tavelor::testing {

// Polls `done` until it holds or `limit` has passed: a real broker answers in its own time, and
// under ThreadSanitizer on a busy machine that time is long.
template <typename F>
bool waitFor(F &&done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Requests put in on the network thread, taken on the test's.
class RequestMailbox {
public:
  void put(MqttBridge::Request request) {
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(std::move(request));
      putFrom_ = std::this_thread::get_id();
    }
    arrived_.notify_one();
  }
  // The oldest request, waiting up to `limit` for one.
  std::optional<MqttBridge::Request>
  take(std::chrono::milliseconds limit = std::chrono::milliseconds(0)) {
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_for(lock, limit, [this] { return !requests_.empty(); }))
      return std::nullopt;
    MqttBridge::Request request = std::move(requests_.front());
    requests_.pop_front();
    return request;
  }
  // The thread that put the last request in.
  std::thread::id putFrom() const {
    std::lock_guard lock(mutex_);
    return putFrom_;
  }

private:
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<MqttBridge::Request> requests_;
  std::thread::id putFrom_;
};

} // namespace tavelor::testing
