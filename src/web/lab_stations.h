#pragma once
// The lab at a glance: every station under one MQTT prefix, as its retained status and
// availability tell it, one row each. Read only; fed with the broker's messages.
#include <chrono>
#include <map>
#include <string>
#include <string_view>

namespace tavelor {

class LabStations {
public:
  using Clock = std::chrono::system_clock;
  static constexpr std::size_t kMaxStations = 200; // a broker full of stations fills no memory

  explicit LabStations(std::string prefix) : prefix_(std::move(prefix)) {}

  // One message of `<prefix>/<station>/status` or `.../availability`; true when a row changed.
  bool take(std::string_view topic, std::string_view payload, Clock::time_point now);

  // The rows by station name: [{"station", "state", "method", "cycle_minutes", "last_seen",
  // "online", "http_url"}], "http_url" only where the station serves a page.
  std::string json() const;

private:
  struct Row {
    std::string state = "unknown", method, httpUrl, lastSeen;
    double cycleMinutes = 0;
    bool online = true;
  };
  std::string prefix_;
  std::map<std::string, Row> rows_;
};

} // namespace tavelor
