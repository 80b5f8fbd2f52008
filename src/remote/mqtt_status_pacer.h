#pragma once
// When the retained status goes to the broker again: at once when anything but the elapsed
// times and the volumes pumped changed, at most once a second when only they did, and every
// 10 s anyway.
// A busy method changes the elapsed time at every tick, and every subscriber of the status
// would otherwise get a retained message for each.
#include <chrono>
#include <string>

namespace tavelor {

class MqttStatusPacer {
public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kElapsedEvery{1};
  static constexpr std::chrono::seconds kRepeatEvery{10};

  // Whether `status` (the status result's JSON text) is to go out now; if so it counts as sent.
  bool due(const std::string &status, Clock::time_point now);

private:
  bool sent_ = false;
  std::string lastText_;
  std::string lastDiscrete_; // the last status sent, without its elapsed time
  Clock::time_point lastAt_;
};

} // namespace tavelor
