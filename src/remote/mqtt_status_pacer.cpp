/*
 * Compares each status with the last one sent, once whole and once without the values that grow by
 * themselves. State changes only on sending, so intervals count from the last message sent.
 */
#include "remote/mqtt_status_pacer.h"

#include "remote/rpc_protocol.h"

namespace tavelor {

namespace {

// Text that is not a JSON object is compared as it stands.
std::string withoutElapsedTime(const std::string &status) {
  rpc::Json json = rpc::Json::parse(status, nullptr, false);
  if (!json.is_object())
    return status;
  // What grows by itself while a cycle runs: the times, and the volumes pumped.
  for (const char *key : {"elapsed_minutes", "cycle_minutes", "run_minutes"})
    json.erase(key);
  if (auto station = json.find("station"); station != json.end() && station->is_object()) {
    station->erase("run_volume_ml");
    station->erase("total_volume_ml");
  }
  return rpc::dump(json);
}

} // namespace

bool MqttStatusPacer::due(const std::string &status, Clock::time_point now) {
  std::string discrete = withoutElapsedTime(status);
  const auto since = now - lastAt_;
  // The first status goes out whatever its time. After that, a change in elapsed time alone waits
  // at 0.4 s and goes at 1 s.
  const bool send = !sent_ || discrete != lastDiscrete_ ||
                    (status != lastText_ && since >= kElapsedEvery) || since >= kRepeatEvery;
  if (!send)
    return false;
  sent_ = true;
  lastText_ = status;
  lastDiscrete_ = std::move(discrete);
  lastAt_ = now;
  return true;
}

} // namespace tavelor
