// The MQTT bridge's network thread against a real broker, driven from the test's own thread as a
// program without an event loop would drive it: events and statuses handed in while the network
// thread publishes, requests taken from it and answered, a broker that goes and comes back, and
// the stop.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "mqtt/plain_loop.h"
#include "remote/mqtt_311_broker.h"
#include "remote/mqtt_bridge.h"
#include "remote/mqtt_broker.h"
#include "remote/mqtt_watcher.h"

namespace tavelor {
namespace {

using ::testing::HasSubstr;
using testing::MqttBroker;
using testing::MqttLogin;
using testing::MqttMessage;
using testing::MqttWatcher;
using testing::RequestMailbox;
using testing::waitFor;

constexpr auto kReconnectLimit = std::chrono::seconds(45); // the delay grows to 30 s at most

std::string eventLine(int index) {
  return R"({"event":"speed","index":)" + std::to_string(index) + "}";
}

std::vector<std::string> eventLines(int count) {
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    lines.push_back(eventLine(i));
  return lines;
}

struct MqttBridgeThreadTest : ::testing::Test {
  const std::string status = "tavelor/bench3/status";
  const std::string event = "tavelor/bench3/event";
  const std::string availability = "tavelor/bench3/availability";
  const std::string cmd = "tavelor/bench3/cmd";
  const std::string answers = "tavelor/bench3/answers"; // a client's own Response Topic

  MqttBroker broker;
  std::unique_ptr<MqttWatcher> watcher;
  RequestMailbox mailbox;
  mutable std::mutex reportsMutex;
  std::vector<std::string> reportLines; // written on the network thread
  std::unique_ptr<MqttBridge> bridge;   // last: stopped before what its thread uses

  void SetUp() override {
    ASSERT_TRUE(broker.start());
    watcher = std::make_unique<MqttWatcher>(
        broker.port(), "tavelor/bench3/#",
        MqttLogin{MqttBroker::kWatcher, MqttBroker::kWatcherPassword, {}, {}, {}, true},
        "tavelor-test-watcher");
    ASSERT_TRUE(waitFor([&] { return watcher->subscriptions() > 0; }));
  }

  void startBridge() {
    MqttOptions options;
    options.url = broker.url();
    options.host = "127.0.0.1";
    options.port = broker.port();
    options.station = "bench3";
    options.commands = true;
    bridge = std::make_unique<MqttBridge>(options,
                                          MqttCredentials{MqttBroker::kUser, MqttBroker::kPassword},
                                          [this](const std::string &line) {
                                            std::lock_guard lock(reportsMutex);
                                            reportLines.push_back(line);
                                          });
    ASSERT_EQ(
        bridge->start([this](MqttBridge::Request request) { mailbox.put(std::move(request)); }),
        "");
    ASSERT_TRUE(waitFor([&] { return bridge->connected() && bridge->takingCommands(); }));
  }

  std::vector<std::string> reports() const {
    std::lock_guard lock(reportsMutex);
    return reportLines;
  }

  std::vector<MqttMessage> repliesSeen() const {
    std::vector<MqttMessage> out;
    for (const MqttMessage &m : watcher->messages())
      if (m.topic == answers)
        out.push_back(m);
    return out;
  }

  std::string lastOn(const std::string &topic) const {
    const auto payloads = watcher->payloadsOn(topic);
    return payloads.empty() ? std::string() : payloads.back();
  }

  void ask(const std::string &payload, const std::string &correlation) {
    watcher->publishRequest(cmd, payload, answers, correlation);
  }

  // The loop's turn: every request waiting is answered, with its own payload, from this thread.
  int answerWaiting() {
    int answered = 0;
    while (auto request = mailbox.take()) {
      bridge->publishReply(R"({"result":)" + request->payload + "}", *request);
      ++answered;
    }
    return answered;
  }
};

TEST_F(MqttBridgeThreadTest,
       EventsHandedInWhileRequestsArriveAllGoOutInOrderAndEachRequestIsAnswered) {
  startBridge();
  constexpr int kEvents = 600, kRequestEvery = 30;
  int asked = 0, answered = 0;
  for (int i = 0; i < kEvents; ++i) {
    bridge->publishEvent(eventLine(i));
    if (i % kRequestEvery == 0) {
      ask(std::to_string(asked), "c" + std::to_string(asked));
      ++asked;
    }
    if (const int now = answerWaiting()) {
      answered += now;
      bridge->publishStatus(R"({"answered":)" + std::to_string(answered) + "}");
    }
  }
  ASSERT_TRUE(waitFor([&] {
    answered += answerWaiting();
    return answered == asked;
  }));
  bridge->publishStatus(R"({"answered":)" + std::to_string(answered) + "}");
  EXPECT_NE(mailbox.putFrom(), std::this_thread::get_id())
      << "requests come from the network thread";

  ASSERT_TRUE(waitFor([&] { return watcher->payloadsOn(event).size() >= kEvents; }));
  EXPECT_EQ(watcher->payloadsOn(event), eventLines(kEvents));
  ASSERT_TRUE(waitFor([&] { return static_cast<int>(repliesSeen().size()) >= asked; }));
  std::vector<std::string> correlations;
  for (const MqttMessage &reply : repliesSeen()) {
    // Each reply carries its own request's correlation, whatever the order they were taken in.
    EXPECT_EQ(reply.payload, R"({"result":)" + reply.correlation.substr(1) + "}");
    correlations.push_back(reply.correlation);
  }
  std::sort(correlations.begin(), correlations.end());
  std::vector<std::string> expected;
  expected.reserve(static_cast<std::size_t>(asked));
  for (int k = 0; k < asked; ++k)
    expected.push_back("c" + std::to_string(k));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(correlations, expected);
  EXPECT_TRUE(
      waitFor([&] { return lastOn(status) == R"({"answered":)" + std::to_string(asked) + "}"; }));
  EXPECT_EQ(bridge->eventsLost(), 0u);
  EXPECT_EQ(reports(), std::vector<std::string>{});
}

TEST_F(MqttBridgeThreadTest,
       ABrokerRestartedIsJoinedAgainWithWhatWasHandedInMeanwhileAndCommandsAgain) {
  startBridge();
  // The watcher's kept session must be on disk before the kill, or the broker forgets it.
  ASSERT_TRUE(waitFor([&] { return ::access(broker.databaseFile().c_str(), F_OK) == 0; }));
  broker.kill(SIGKILL);
  ASSERT_TRUE(waitFor([&] { return !bridge->connected(); }));
  EXPECT_FALSE(bridge->takingCommands());

  // Handed in while the network thread tries the broker again and again.
  constexpr int kEvents = 50;
  for (int i = 0; i < kEvents; ++i) {
    bridge->publishEvent(eventLine(i));
    bridge->publishStatus(R"({"kept":)" + std::to_string(i) + "}");
  }
  ASSERT_TRUE(broker.start());
  ASSERT_TRUE(waitFor([&] { return bridge->connections() == 2 && bridge->takingCommands(); },
                      kReconnectLimit));

  ask("7", "again");
  const auto request = mailbox.take(std::chrono::seconds(30));
  ASSERT_TRUE(request);
  EXPECT_EQ(request->payload, "7");
  bridge->publishReply(R"({"result":7})", *request);

  ASSERT_TRUE(
      waitFor([&] { return watcher->payloadsOn(event).size() >= kEvents; }, kReconnectLimit));
  EXPECT_EQ(watcher->payloadsOn(event), eventLines(kEvents));
  ASSERT_TRUE(waitFor([&] { return !repliesSeen().empty(); }, kReconnectLimit));
  EXPECT_EQ(repliesSeen().front().correlation, "again");
  // Only the newest status is sent again.
  EXPECT_TRUE(waitFor([&] { return lastOn(status) == R"({"kept":49})"; }));
  EXPECT_EQ(lastOn(availability), "online");
  // The loss and the return, told once each, however many attempts failed between them.
  EXPECT_THAT(reports(), ::testing::ElementsAre(HasSubstr("lost the broker"),
                                                HasSubstr("connected to 127.0.0.1 again")));
}

TEST_F(MqttBridgeThreadTest, AStopSendsEverythingHandedInThenOffline) {
  startBridge();
  // The broker's acknowledgements of 300 events can take longer than the program's 2 s on a
  // loaded machine under the sanitizers; past it the will says offline with events missing.
  bridge->setCloseLimit(std::chrono::seconds(30));
  constexpr int kEvents = 300;
  for (int i = 0; i < kEvents; ++i)
    bridge->publishEvent(eventLine(i));
  bridge.reset(); // at once, while the network thread still has most of them to send

  ASSERT_TRUE(waitFor([&] { return lastOn(availability) == "offline"; }));
  EXPECT_EQ(watcher->payloadsOn(event), eventLines(kEvents));
  const auto messages = watcher->messages();
  ASSERT_GE(messages.size(), 2u);
  // The last events before the word that the station is gone.
  EXPECT_EQ(messages[messages.size() - 2].topic, status);
  EXPECT_EQ(messages[messages.size() - 2].payload, R"({"state":"offline"})");
  EXPECT_EQ(messages.back().topic, availability);
}

TEST_F(MqttBridgeThreadTest, AStopWhileTheBrokerIsAwayWakesTheNetworkThreadFromItsWait) {
  startBridge();
  broker.kill(SIGKILL);
  // Failed attempts have doubled the wait: the thread sleeps on it when the stop comes.
  ASSERT_TRUE(
      waitFor([&] { return bridge->retryDelay() >= std::chrono::seconds(4); }, kReconnectLimit));
  bridge->publishEvent(eventLine(0));
  bridge.reset();
  EXPECT_THAT(reports(), ::testing::Contains(HasSubstr("lost the broker")));
}

TEST(MqttBridgeThread, ReplyingWhileTheNetworkThreadFallsBackTo311) {
  testing::Mqtt311Broker broker;
  MqttOptions options;
  options.host = "127.0.0.1";
  options.port = broker.port();
  options.station = "bench3";
  std::mutex reportsMutex;
  std::vector<std::string> reports;
  MqttBridge bridge(options, std::nullopt, [&](const std::string &line) {
    std::lock_guard lock(reportsMutex);
    reports.push_back(line);
  });
  ASSERT_EQ(bridge.start([](MqttBridge::Request) {}), "");
  // A reply picks its topic by the protocol, which the network thread changes meanwhile.
  for (int i = 0; !bridge.connected() && i < 100000; ++i)
    bridge.publishReply(R"({"result":null})", {"", "tavelor/bench3/answers", "c"});
  ASSERT_TRUE(waitFor([&] { return bridge.connected(); }));
  EXPECT_FALSE(bridge.speaksMqtt5());
  EXPECT_EQ(broker.levels(), (std::vector<int>{5, 4}));
  std::lock_guard lock(reportsMutex);
  EXPECT_EQ(reports, std::vector<std::string>{});
}

} // namespace
} // namespace tavelor
