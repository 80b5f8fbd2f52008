#pragma once
// The replies to the broker's requests of the last minute, so that a request delivered twice
// (a client that sends again when it misses its acknowledgement) is answered again, not run
// again. A request is the same when its bytes are: the same id with other bytes is a new one.
// Not thread-safe on its own.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace tavelor {

class MqttRecentRequests {
public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kKept{60};
  static constexpr std::size_t kCapacity = 1000; // at most this many, the oldest go first

  // The reply given to the same bytes within kKept of `now`.
  std::optional<std::string> replyTo(std::string_view payload, Clock::time_point now);
  // Keeps the reply to a request that had an id and was not refused (a refused request did
  // nothing, and may be sent again).
  void remember(std::string_view payload, std::string reply, Clock::time_point now);

private:
  struct Entry {
    std::array<std::uint8_t, 32> digest;
    std::string reply;
    Clock::time_point at;
  };
  void forget(Clock::time_point now);

  std::deque<Entry> entries_;
};

} // namespace tavelor
