#include <gtest/gtest.h>

#include "remote/mqtt_recent_requests.h"
#include "remote/mqtt_status_pacer.h"

namespace tavelor {
namespace {

using namespace std::chrono_literals;

TEST(MqttRecentRequests, TheSameBytesWithinAMinuteAreAnsweredFromMemory) {
  MqttRecentRequests recent;
  const MqttRecentRequests::Clock::time_point t0{};
  const std::string run = R"({"jsonrpc":"2.0","id":"a","method":"run"})";
  const std::string ran = R"({"jsonrpc":"2.0","id":"a","result":{"state":"running"}})";
  EXPECT_FALSE(recent.replyTo(run, t0));
  recent.remember(run, ran, t0);
  EXPECT_EQ(recent.replyTo(run, t0 + 59s), ran);
  // The same id with other bytes is another request.
  EXPECT_FALSE(recent.replyTo(R"({"jsonrpc":"2.0","id":"a","method":"stop"})", t0 + 1s));
  EXPECT_FALSE(recent.replyTo(run, t0 + 60s));
}

TEST(MqttRecentRequests, OnlyAnsweredRequestsAreKept) {
  const struct {
    const char *reply;
    bool kept;
  } cases[] = {
      {R"({"jsonrpc":"2.0","id":3,"error":{"code":-32602,"message":"Invalid params"}})", true},
      // Refused while a dialog was open: it did nothing, and may be sent again.
      {R"({"jsonrpc":"2.0","id":3,"error":{"code":-32000,"message":"Refused: a dialog is open"}})",
       false},
      {R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})", false},
      {"not json", false},
  };
  for (const auto &c : cases) {
    MqttRecentRequests recent;
    recent.remember("request", c.reply, {});
    EXPECT_EQ(recent.replyTo("request", {}).has_value(), c.kept) << c.reply;
  }
}

TEST(MqttRecentRequests, TheOldestGoFirstWhenFull) {
  MqttRecentRequests recent;
  const auto reply = [](std::size_t i) {
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(i) + R"(,"result":1})";
  };
  for (std::size_t i = 0; i <= MqttRecentRequests::kCapacity; ++i)
    recent.remember("request " + std::to_string(i), reply(i), {});
  EXPECT_FALSE(recent.replyTo("request 0", {}));
  EXPECT_EQ(recent.replyTo("request 1", {}), reply(1));
}

std::string status(const char *state, double elapsed, int dac = 0) {
  return std::string(R"({"dac_count":)") + std::to_string(dac) + R"(,"elapsed_minutes":)" +
         std::to_string(elapsed) + R"(,"state":")" + state + "\"}";
}

TEST(MqttStatusPacer, ADiscreteChangeGoesAtOnceTheElapsedTimeOnceASecond) {
  MqttStatusPacer pacer;
  const MqttStatusPacer::Clock::time_point t0{};
  const struct {
    std::chrono::milliseconds at;
    std::string status;
    bool due;
  } steps[] = {
      {0ms, status("stopped", 0), true},            // the first
      {10ms, status("stopped", 0), false},          // unchanged
      {20ms, status("running", 0), true},           // a discrete field
      {50ms, status("running", 0.001), false},      // only the time, within the second
      {80ms, status("running", 0.002, 4095), true}, // the DAC word with it
      {900ms, status("running", 0.015, 4095), false},
      {1080ms, status("running", 0.018, 4095), true}, // a second after the last one sent
      {1500ms, status("running", 0.025, 4095), false},
      {11080ms, status("running", 0.018, 4095), true}, // the same again after 10 s
  };
  for (const auto &step : steps)
    EXPECT_EQ(pacer.due(step.status, t0 + step.at), step.due)
        << step.at.count() << " ms: " << step.status;
}

// The status as the program gives it: the cycle's and the run's minutes and the volumes grow at
// every tick, and count as the elapsed time.
TEST(MqttStatusPacer, TheStatusTimesAndVolumesGoOnceASecond) {
  const auto status = [](double minutes, double ml, int cycle) {
    return R"({"state":"running","cycle_minutes":)" + std::to_string(minutes) +
           R"(,"run_minutes":)" + std::to_string(minutes) + R"(,"station":{"cycle":)" +
           std::to_string(cycle) + R"(,"run_volume_ml":)" + std::to_string(ml) +
           R"(,"total_volume_ml":)" + std::to_string(ml + 5) + "}}";
  };
  MqttStatusPacer pacer;
  const MqttStatusPacer::Clock::time_point t0{};
  EXPECT_TRUE(pacer.due(status(0, 0, 1), t0));
  EXPECT_FALSE(pacer.due(status(0.001, 0.01, 1), t0 + 100ms));
  EXPECT_TRUE(pacer.due(status(0.002, 0.02, 2), t0 + 200ms)); // the next cycle
  EXPECT_FALSE(pacer.due(status(0.003, 0.03, 2), t0 + 900ms));
  EXPECT_TRUE(pacer.due(status(0.004, 0.04, 2), t0 + 1200ms));
}

} // namespace
} // namespace tavelor
