/*
 * Runs the MQTT side of RemoteControl against a broker that the test starts, with a FakeTarget in
 * place of the station. Commands travel from a watcher client through the broker and the bridge
 * into the target's `calls`, and replies, events, status and alarms come back on topics that the
 * watcher collects. Progress is made inside waitUntil(), which runs the event loop, so a test
 * waits for a condition before it checks a result. A client has to be subscribed before a message
 * it should see live is sent.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "remote/event_loop.h"
#include "remote/fake_target.h"
#include "remote/mqtt_311_broker.h"
#include "remote/mqtt_bridge.h"
#include "remote/mqtt_broker.h"
#include "remote/mqtt_watcher.h"
#include "remote/remote_control.h"

namespace tavelor {
namespace {

using nlohmann::json;
using testing::FakeTarget;
using testing::MqttBroker;
using testing::MqttWatcher;
using testing::waitUntil;

// The 10 s that waitUntil() allows by default can pass between two tries, so waits for a
// reconnection get the longest delay and 15 s more.
constexpr auto kReconnectLimit = std::chrono::seconds(45); // the delay grows to 30 s at most

// The options as the program's argument parsing takes them.
MqttOptions optionsOf(const std::vector<std::string> &args) {
  MqttOptions options;
  for (std::size_t i = 0; i < args.size();) {
    // A step tells how many arguments it used, an option with its value taking two. Zero means the
    // argument is not an MQTT option; stopping there also keeps the loop from standing still.
    const MqttOptionStep step = takeMqttOption(args, i, options);
    EXPECT_EQ(step.error, "");
    if (step.used == 0)
      break;
    i += step.used;
  }
  EXPECT_EQ(finishMqttOptions(options, "."), "");
  return options;
}

// Members are destroyed in reverse order, so `remote` goes before the watcher, the target and the
// broker it works with. It keeps referring to `target`, which tests change while the bridge runs.
struct MqttBridgeTest : ::testing::Test {
  MqttBroker broker;
  FakeTarget target;
  std::unique_ptr<MqttWatcher> watcher;
  std::unique_ptr<RemoteControl> remote;
  std::vector<std::string> reports;
  // These topics are made of the default prefix, the station name that startBridge() passes and
  // the kind of message.
  const std::string status = "tavelor/bench3/status";
  const std::string event = "tavelor/bench3/event";
  const std::string availability = "tavelor/bench3/availability";
  const std::string cmd = "tavelor/bench3/cmd";
  const std::string reply = "tavelor/bench3/reply";

  void SetUp() override {
    // The application has to exist before the bridge, whose work is done on its event loop.
    testing::qtApp();
    ASSERT_TRUE(broker.start());
    watcher = std::make_unique<MqttWatcher>(broker.port(), "tavelor/bench3/#", MqttBroker::kWatcher,
                                            MqttBroker::kWatcherPassword);
    // Without this wait the first messages of a bridge could pass before the watcher is
    // subscribed.
    ASSERT_TRUE(waitUntil([&] { return watcher->subscriptions() > 0; }));
  }

  void startBridge(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--mqtt", broker.url(),         "--station",
                                  "bench3", "--mqtt-credentials", broker.credentialsFile()};
    args.insert(args.end(), extra.begin(), extra.end());
    remote = std::make_unique<RemoteControl>(target, "tavelor-test");
    // Set before startMqtt(), because starting can already report something, as with a credentials
    // file that is refused.
    remote->setReportListener([this](const std::string &line) { reports.push_back(line); });
    ASSERT_TRUE(remote->startMqtt(optionsOf(args)));
    // Connected does not yet mean subscribed to commands. Tests that send one wait for
    // takingCommands() as well.
    ASSERT_TRUE(waitUntil([&] { return remote->bridge()->connected(); }));
  }

  // A client of MQTT 5, subscribed to `topic` once the call returns.
  std::unique_ptr<MqttWatcher> mqtt5Client(const std::string &topic) {
    // The three empty members are the CA file, certificate and key, and the last one asks for MQTT
    // 5. The client id is fixed, so a test can have one such client at a time: a broker drops the
    // older of two connections with the same id.
    auto client = std::make_unique<MqttWatcher>(
        broker.port(), topic,
        testing::MqttLogin{MqttBroker::kWatcher, MqttBroker::kWatcherPassword, {}, {}, {}, true},
        "client5");
    EXPECT_TRUE(waitUntil([&] { return client->subscriptions() > 0; }));
    return client;
  }

  // Gives the payloads in order of arrival, so front() is the first status published and back()
  // the latest.
  std::vector<json> statuses() const {
    std::vector<json> out;
    for (const std::string &p : watcher->payloadsOn(status))
      out.push_back(json::parse(p));
    return out;
  }
};

TEST_F(MqttBridgeTest, StatusIsRetainedEventsArriveAndAStoppedProgramSaysOffline) {
  startBridge();
  ASSERT_TRUE(waitUntil([&] { return !statuses().empty(); }));
  EXPECT_EQ(statuses().front()["state"], "stopped");

  // A change of state is published without waiting for the next 10 s.
  target.state.runState = kCycleRunning;
  // The fake target does not announce its changes, so the bridge has to be told to look at the
  // status again.
  remote->statusMayHaveChanged();
  EXPECT_TRUE(waitUntil([&] { return statuses().back()["state"] == "running"; }));

  const std::string line =
      R"({"t":"2026-12-23T18:31:22.123Z","ms":1.5,"event":"valve","valve":2,"position":4})";
  // One line is handed over with its newline and one without. Neither payload has it, so
  // subscribers get bare JSON.
  remote->eventLine(line + "\n");
  remote->eventLine(R"({"event":"restart","cycle":1})");
  ASSERT_TRUE(waitUntil([&] { return watcher->payloadsOn(event).size() == 2; }));
  EXPECT_EQ(watcher->payloadsOn(event),
            (std::vector<std::string>{line, R"({"event":"restart","cycle":1})"}));

  // A client that comes later finds the status kept by the broker.
  MqttWatcher late(broker.port(), status, MqttBroker::kWatcher, MqttBroker::kWatcherPassword,
                   "late");
  ASSERT_TRUE(waitUntil([&] { return !late.messages().empty(); }));
  // The flag marks a message that came from the broker's store because of the new subscription,
  // not one passed on live.
  EXPECT_TRUE(late.messages().front().retained);
  EXPECT_EQ(json::parse(late.messages().front().payload)["state"], "running");

  // A closing program's last events, handed over with no event loop left to send them, reach
  // the event topic before both topics say it is gone.
  remote->eventLine(R"({"event":"stop","how":"exit"})");
  remote->eventLine(R"({"event":"exit"})");
  // Destroying the control has to send what is still queued, as no waitUntil() runs between the
  // two events and this line.
  remote.reset();
  ASSERT_TRUE(waitUntil([&] { return watcher->payloadsOn(availability).size() == 2; }));
  EXPECT_EQ(watcher->payloadsOn(availability), (std::vector<std::string>{"online", "offline"}));
  std::vector<std::string> last;
  // Topic and payload go into one text, with the topic cut to its last part, so that the order
  // across topics can be compared: "tavelor/bench3/event" becomes "event".
  for (const auto &m : watcher->messages())
    last.push_back(m.topic.substr(m.topic.rfind('/') + 1) + " " + m.payload);
  // The earlier messages, such as "online" and the first statuses, are cut off to leave the four
  // of the shutdown.
  last.erase(last.begin(), last.end() - 4);
  EXPECT_EQ(last, (std::vector<std::string>{
                      R"(event {"event":"stop","how":"exit"})", R"(event {"event":"exit"})",
                      R"(status {"state":"offline"})", "availability offline"}));
  EXPECT_TRUE(target.calls.empty());
}

TEST_F(MqttBridgeTest, TheFirstStatusShowsTheStationAsSetUpLeftIt) {
  // Set-up probes the card after the bridge has started, before the event loop runs.
  target.state.probeOk = false;
  // Built by hand because startBridge() runs the event loop until the bridge is connected, and a
  // status could then go out before probeOk changes below.
  remote = std::make_unique<RemoteControl>(target, "tavelor-test");
  ASSERT_TRUE(remote->startMqtt(optionsOf({"--mqtt", broker.url(), "--station", "bench3",
                                           "--mqtt-credentials", broker.credentialsFile()})));
  target.state.probeOk = true;
  ASSERT_TRUE(waitUntil([&] { return !statuses().empty(); }));
  EXPECT_EQ(statuses().front()["card"]["probe_ok"], true);
}

TEST_F(MqttBridgeTest, CommandsAreTakenOnlyWhenAskedForAndAnsweredOnTheReplyTopic) {
  startBridge();
  watcher->publish("tavelor/bench3/cmd", R"({"jsonrpc":"2.0","id":1,"method":"run"})");
  // The absence of a reply cannot be waited for. The marker event makes a whole trip through the
  // broker instead, which gives the command time to show an effect.
  remote->eventLine(R"({"event":"marker"})");
  ASSERT_TRUE(waitUntil([&] { return watcher->payloadsOn(event).size() == 1; }));
  EXPECT_TRUE(watcher->payloadsOn("tavelor/bench3/reply").empty());
  remote.reset();

  startBridge({"--mqtt-commands"});
  ASSERT_TRUE(waitUntil([&] { return remote->bridge()->takingCommands(); }));
  EXPECT_TRUE(remote->bridge()->speaksMqtt5());
  // Both requests are answered, but the second is refused with -32602, the JSON-RPC code for
  // invalid parameters, before it reaches the target. That is why `calls` holds "run" alone.
  watcher->publish("tavelor/bench3/cmd", R"({"jsonrpc":"2.0","id":"a","method":"run"})");
  watcher->publish("tavelor/bench3/cmd",
                   R"({"jsonrpc":"2.0","id":"b","method":"valve.step","params":{"valve":9}})");
  ASSERT_TRUE(waitUntil([&] { return watcher->payloadsOn("tavelor/bench3/reply").size() == 2; }));
  const auto replies = watcher->payloadsOn("tavelor/bench3/reply");
  EXPECT_EQ(json::parse(replies[0])["result"]["state"], "running");
  EXPECT_EQ(json::parse(replies[1])["error"]["code"], -32602);
  EXPECT_EQ(target.calls, std::vector<std::string>{"run"});
  // The cycle that the command started shows in the status.
  EXPECT_TRUE(
      waitUntil([&] { return !statuses().empty() && statuses().back()["state"] == "running"; }));
}

TEST_F(MqttBridgeTest, ABrokerKilledAndRestartedIsJoinedAgainAndTheEventsKeptMeanwhileFollow) {
  startBridge();
  // SIGKILL leaves the broker no chance to save anything, so its database file has to exist before
  // the kill.
  ASSERT_TRUE(waitUntil([&] { return ::access(broker.databaseFile().c_str(), F_OK) == 0; }));
  broker.kill(SIGKILL);
  ASSERT_TRUE(waitUntil([&] { return !remote->bridge()->connected(); }));

  // While the broker is away the events wait; past the outbox's room the oldest go.
  const std::size_t extra = 5;
  // This makes 1005 events, numbered 0 to 1004, for an outbox that holds 1000. Numbers 0 to 4 are
  // pushed out, which eventsLost() must count as 5.
  for (std::size_t i = 0; i < MqttBridge::kOutboxCapacity + extra; ++i)
    remote->eventLine(R"({"event":"speed","index":)" + std::to_string(i) + "}");
  ASSERT_TRUE(waitUntil([&] { return remote->bridge()->eventsLost() == extra; }));

  ASSERT_TRUE(broker.start());
  ASSERT_TRUE(waitUntil([&] { return remote->bridge()->connections() == 2; }, kReconnectLimit));
  const std::size_t expected = 1 + MqttBridge::kOutboxCapacity; // the gap, then what was kept
  // The watcher lost the broker too and has to find its own way back, hence the long limit here as
  // well.
  ASSERT_TRUE(
      waitUntil([&] { return watcher->payloadsOn(event).size() >= expected; }, kReconnectLimit));
  const auto events = watcher->payloadsOn(event);
  // The gap stands before the kept events because the lost ones were older. Index 5 is the oldest
  // that survived, and 1004 the last one handed over.
  EXPECT_EQ(events.front(), R"({"event":"gap","lost":5})");
  EXPECT_EQ(events[1], R"({"event":"speed","index":5})");
  EXPECT_EQ(events.back(), R"({"event":"speed","index":1004})");
  EXPECT_EQ(events.size(), expected);
  // The loss and the return are told once each.
  EXPECT_EQ(reports.size(), 2u);
}

TEST_F(MqttBridgeTest, ARetainedCommandIsNeverRunAndIsCleared) {
  // Kept by the broker from an earlier day, and sent again while the station listens.
  const std::string run = R"({"jsonrpc":"2.0","id":"r1","method":"run"})";
  // Published before the bridge exists, so the broker delivers it from its store when the station
  // subscribes.
  watcher->publish(cmd, run, true);
  startBridge({"--mqtt-commands"});
  ASSERT_TRUE(waitUntil([&] { return reports.size() == 1; }));
  EXPECT_NE(reports[0].find("did not run a retained command on tavelor/bench3/cmd"),
            std::string::npos);
  ASSERT_TRUE(waitUntil([&] { return remote->bridge()->takingCommands(); }));
  // This one arrives on a subscription that is already in place. A broker then clears the retain
  // flag unless the subscriber chose MQTT 5's retain-as-published option, so it is a different
  // case from the stored command above.
  watcher->publish(cmd, R"({"jsonrpc":"2.0","id":"r2","method":"fast"})", true);
  ASSERT_TRUE(waitUntil([&] { return reports.size() == 2; }));

  // The station cleared both, and the broker keeps nothing on the topic: a new subscriber's
  // first message there is the empty one sent after it subscribed.
  const auto clears = [&] {
    // In MQTT an empty retained payload deletes what the broker keeps on a topic. The watcher sees
    // such a deletion as an empty message, and one is due for each of the two commands.
    const auto on = watcher->payloadsOn(cmd);
    return std::count(on.begin(), on.end(), "");
  };
  ASSERT_TRUE(waitUntil([&] { return clears() == 2; }));
  MqttWatcher late(broker.port(), cmd, MqttBroker::kWatcher, MqttBroker::kWatcherPassword, "late");
  ASSERT_TRUE(waitUntil([&] { return late.subscriptions() > 0; }));
  // Had the broker still kept a command, it would reach the late client on subscribing, ahead of
  // this empty message.
  late.publish(cmd, "");
  ASSERT_TRUE(waitUntil([&] { return !late.messages().empty(); }));
  EXPECT_EQ(late.messages().front().payload, "");
  EXPECT_TRUE(target.calls.empty());
  EXPECT_TRUE(watcher->payloadsOn(reply).empty());
}

TEST_F(MqttBridgeTest, ARequestDeliveredTwiceRunsOnceAndAReusedIdWithOtherBytesRunsAgain) {
  startBridge({"--mqtt-commands"});
  ASSERT_TRUE(waitUntil([&] { return remote->bridge()->takingCommands(); }));
  // The first two copies are the same byte for byte, so the second is a redelivery: it gets the
  // first one's reply again and the valve moves once. Id 7 with valve 2 differs in its bytes and
  // counts as a new request.
  const std::string step = R"({"jsonrpc":"2.0","id":7,"method":"valve.step","params":{"valve":1}})";
  watcher->publish(cmd, step);
  watcher->publish(cmd, step);
  watcher->publish(cmd, R"({"jsonrpc":"2.0","id":7,"method":"valve.step","params":{"valve":2}})");
  watcher->publish(cmd, R"({"jsonrpc":"2.0","method":"fast"})"); // no id: nothing to answer
  // Without an id there is nothing to recognise a repeat by, so both copies run.
  watcher->publish(cmd, R"({"jsonrpc":"2.0","method":"fast"})");
  // Its reply is the fourth, after two for valve 1 and one for valve 2. As it was sent last, its
  // arrival also shows that the requests without an id have been dealt with.
  watcher->publish(cmd, R"({"jsonrpc":"2.0","id":8,"method":"status"})");
  ASSERT_TRUE(waitUntil([&] { return watcher->payloadsOn(reply).size() == 4; }));
  const auto replies = watcher->payloadsOn(reply);
  EXPECT_EQ(replies[0], replies[1]);
  EXPECT_EQ(target.calls, (std::vector<std::string>{"valve 1", "valve 2", "fast", "fast"}));
}

TEST_F(MqttBridgeTest, AnMqtt5RequestIsAnsweredOnItsResponseTopicWithItsCorrelationData) {
  std::unique_ptr<MqttWatcher> mqtt5 = mqtt5Client("lab2/hplc/bench3/#");
  MqttWatcher &client = *mqtt5;
  startBridge({"--mqtt-commands", "--mqtt-prefix", "lab2/hplc"});
  ASSERT_TRUE(waitUntil([&] { return remote->bridge()->takingCommands(); }));
  // The length is given because the correlation data starts with a zero byte, at which a plain C
  // string would end. The three bytes must come back unchanged.
  client.publishRequest("lab2/hplc/bench3/cmd", R"({"jsonrpc":"2.0","id":1,"method":"run"})",
                        "lab2/hplc/bench3/answers/client5", std::string("\0\x01q", 3));
  ASSERT_TRUE(
      waitUntil([&] { return !client.payloadsOn("lab2/hplc/bench3/answers/client5").empty(); }));
  // The first half of the condition lets messages on other topics pass; those on the response
  // topic must carry the correlation data.
  for (const auto &m : client.messages())
    EXPECT_TRUE(m.topic != "lab2/hplc/bench3/answers/client5" ||
                m.correlation == std::string("\0\x01q", 3));
  // The response topic takes the place of the usual reply topic; the answer is not sent to both.
  EXPECT_TRUE(client.payloadsOn("lab2/hplc/bench3/reply").empty());
  EXPECT_EQ(target.calls, std::vector<std::string>{"run"});
  EXPECT_EQ(client.payloadsOn("lab2/hplc/bench3/availability").front(), "online");
  EXPECT_TRUE(watcher->messages().empty()); // nothing under the default prefix
}

// The broker does not say who published: every request is the broker's, and a `by` its sender
// sets is kept only as the sender's claim.
TEST_F(MqttBridgeTest, ARequestIsTheBrokersAndASendersByIsOnlyAClaim) {
  std::unique_ptr<MqttWatcher> client = mqtt5Client(reply);
  startBridge({"--mqtt-commands"});
  ASSERT_TRUE(waitUntil([&] { return remote->bridge()->takingCommands(); }));
  struct Case {
    const char *what;
    std::vector<std::pair<std::string, std::string>> properties;
    std::string claim;
  };
  // The cases cover a claim alone, one behind another property, a property that is no claim, and
  // none at all. The bytes C3 AB are a two-byte UTF-8 letter and must arrive as they are.
  const Case cases[] = {
      {"a by", {{"by", "ada"}}, "ada"},
      {"a by after another property", {{"lab", "2"}, {"by", "Zo\xC3\xAB"}}, "Zo\xC3\xAB"},
      {"no by", {{"user", "eve"}}, ""},
      {"no properties", {}, ""},
  };
  std::size_t asked = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A value that no case expects, so an empty claim passes only if the request really overwrote
    // it.
    target.claimedBy = "unset";
    // Each its own id: a request delivered twice runs once.
    client->publishWithProperties(
        cmd, R"({"jsonrpc":"2.0","id":)" + std::to_string(asked) + R"(,"method":"fast"})",
        c.properties);
    ASSERT_TRUE(waitUntil([&] { return target.calls.size() == asked + 1; }));
    ++asked;
    EXPECT_EQ(target.by, "mqtt");
    EXPECT_EQ(target.claimedBy, c.claim);
  }
  // A 3.1.1 sender has no properties at all.
  watcher->publish(cmd, R"({"jsonrpc":"2.0","id":"v3","method":"fast"})");
  // `asked` is 4 after the loop, so this waits for the fifth call.
  ASSERT_TRUE(waitUntil([&] { return target.calls.size() == asked + 1; }));
  EXPECT_EQ(target.by, "mqtt");
  EXPECT_EQ(target.claimedBy, "");
}

TEST_F(MqttBridgeTest, AnotherClientWithTheStationsIdIsToldOnceAndWaitedOutAtTheLongestDelay) {
  startBridge();
  EXPECT_EQ(remote->bridge()->clientId(), "tavelor-bench3");
  // It comes back a second after each time the station takes its place again.
  MqttWatcher usurper(broker.port(), "elsewhere", MqttBroker::kWatcher,
                      MqttBroker::kWatcherPassword, "tavelor-bench3");
  const auto told = [&] {
    return std::count_if(reports.begin(), reports.end(), [](const std::string &r) {
      return r.find("as tavelor-bench3") != std::string::npos;
    });
  };
  ASSERT_TRUE(waitUntil([&] { return told() == 1; }));
  // The delay goes straight to its maximum, so the two clients do not keep pushing each other out
  // at short intervals.
  EXPECT_EQ(remote->bridge()->retryDelay(),
            std::chrono::seconds(MqttBridge::kMaxReconnectDelaySeconds));
  // Checked right after the report, while the station is still waiting out that delay.
  EXPECT_FALSE(remote->bridge()->connected());
  EXPECT_NE(reports.back().find("trying again every 30 s"), std::string::npos);
}

TEST(MqttBridgeProtocol, ABrokerOfMqtt311OnlyIsJoinedAt311WithoutAWord) {
  testing::qtApp();
  testing::Mqtt311Broker broker;
  FakeTarget target;
  std::vector<std::string> reports;
  RemoteControl remote(target, "tavelor-test");
  remote.setReportListener([&](const std::string &line) { reports.push_back(line); });
  ASSERT_TRUE(remote.startMqtt(optionsOf({"--mqtt", broker.url(), "--station", "bench3"})));
  ASSERT_TRUE(waitUntil([&] { return remote.bridge()->connected(); }));
  EXPECT_FALSE(remote.bridge()->speaksMqtt5());
  // The bridge asks for level 5, is refused and comes back at level 4. The fallback counts as
  // normal, so there is no report of it.
  EXPECT_EQ(broker.levels(), (std::vector<int>{5, 4}));
  EXPECT_TRUE(reports.empty());
}

TEST(MqttBridgeAccess, ACommandFromAUserTheAccessListLetsOnlyReadDoesNothing) {
  testing::qtApp();
  // The first argument turns TLS on and is false here; the second makes the broker apply its
  // access list.
  MqttBroker broker(false, MqttBroker::Access::kAccessList);
  ASSERT_TRUE(broker.start());
  MqttWatcher reader(broker.port(), "tavelor/bench3/#", MqttBroker::kWatcher,
                     MqttBroker::kWatcherPassword, "reader");
  // The trailing underscore is needed because operator is a C++ keyword.
  MqttWatcher operator_(broker.port(), "tavelor/bench3/reply", MqttBroker::kOperator,
                        MqttBroker::kOperatorPassword, "operator");
  ASSERT_TRUE(
      waitUntil([&] { return reader.subscriptions() > 0 && operator_.subscriptions() > 0; }));
  FakeTarget target;
  RemoteControl remote(target, "tavelor-test");
  ASSERT_TRUE(remote.startMqtt(
      optionsOf({"--mqtt", broker.url(), "--station", "bench3", "--mqtt-credentials",
                 broker.credentialsFile(), "--mqtt-commands"})));
  ASSERT_TRUE(waitUntil([&] { return remote.bridge()->takingCommands(); }));
  // Sent ahead of the operator's command. Had the broker passed it on, "run" would show in `calls`
  // and id 1 among the replies.
  reader.publish("tavelor/bench3/cmd", R"({"jsonrpc":"2.0","id":1,"method":"run"})");
  operator_.publish("tavelor/bench3/cmd", R"({"jsonrpc":"2.0","id":2,"method":"fast"})");
  ASSERT_TRUE(waitUntil([&] { return !operator_.payloadsOn("tavelor/bench3/reply").empty(); }));
  EXPECT_EQ(json::parse(operator_.payloadsOn("tavelor/bench3/reply").front())["id"], 2);
  EXPECT_EQ(target.calls, std::vector<std::string>{"fast"});
}

TEST_F(MqttBridgeTest, AStationThatDiesIsOfflineOnItsAvailabilityTopic) {
  // The station runs as a process of its own so that it can be killed outright, without the
  // destructor that would say goodbye to the broker.
  const pid_t station = ::fork();
  if (station == 0) {
    ::execl(TAVELOR_MQTT_STATION, TAVELOR_MQTT_STATION, broker.url().c_str(), "bench3",
            broker.credentialsFile().c_str(), static_cast<char *>(nullptr));
    ::_exit(127);
  }
  ASSERT_TRUE(waitUntil([&] { return !statuses().empty(); }));
  EXPECT_EQ(statuses().back()["state"], "stopped");
  // Checked without a wait, so "online" has to arrive no later than the first status.
  EXPECT_EQ(watcher->payloadsOn(availability), std::vector<std::string>{"online"});
  ::kill(station, SIGKILL);
  // The exit status is collected to leave no zombie process behind; its value does not matter.
  int exit = 0;
  ::waitpid(station, &exit, 0);
  // A killed process can publish nothing more, so this message is the will that the station left
  // with the broker when it connected.
  EXPECT_TRUE(waitUntil([&] { return watcher->payloadsOn(availability).back() == "offline"; }));
  MqttWatcher late(broker.port(), availability, MqttBroker::kWatcher, MqttBroker::kWatcherPassword,
                   "late");
  ASSERT_TRUE(waitUntil([&] { return !late.messages().empty(); }));
  EXPECT_EQ(late.messages().front().payload, "offline");
  // The will has to be retained, or a client that subscribes after the death would still find the
  // old "online".
  EXPECT_TRUE(late.messages().front().retained);
}

TEST_F(MqttBridgeTest, ACredentialsFileOthersMayReadIsRefusedAndCommandsStayOff) {
  // Mode 0644 lets the group and others read the file, and for that the bridge refuses to use it.
  ASSERT_EQ(::chmod(broker.credentialsFile().c_str(), 0644), 0);
  remote = std::make_unique<RemoteControl>(target, "tavelor-test");
  remote->setReportListener([this](const std::string &line) { reports.push_back(line); });
  // The refused file does not make startMqtt() fail: the result is true, and the problem goes to
  // the report listener.
  EXPECT_TRUE(remote->startMqtt(
      optionsOf({"--mqtt", broker.url(), "--station", "bench3", "--mqtt-credentials",
                 broker.credentialsFile(), "--mqtt-commands"}))); // the program goes on
  ASSERT_FALSE(reports.empty());
  EXPECT_NE(reports[0].find("commands stay off"), std::string::npos);
  // The report must not give away the password from the file.
  EXPECT_EQ(reports[0].find(MqttBroker::kPassword), std::string::npos);
  // Without credentials this broker refuses the bridge, which says so once.
  EXPECT_TRUE(waitUntil([&] { return reports.size() >= 2; }));
  EXPECT_NE(reports[1].find("refused"), std::string::npos);
  EXPECT_FALSE(remote->bridge()->connected());
}

TEST(MqttBridgeTls, ACommandComesOverTlsFromAClientCertificateAloneAndAStrangeBrokerIsNotJoined) {
  testing::qtApp();
  MqttBroker broker(true);
  ASSERT_TRUE(broker.start());
  const auto [watcherCert, watcherKey] = broker.clientCertificate("watcher");
  // Name and password stay empty, so the certificate is what identifies this client.
  MqttWatcher watcher(broker.port(), "tavelor/bench3/#",
                      testing::MqttLogin{{}, {}, broker.caFile(), watcherCert, watcherKey},
                      "tls-watcher");
  ASSERT_TRUE(waitUntil([&] { return watcher.subscriptions() > 0; }));

  FakeTarget target;
  std::vector<std::string> reports;
  const auto [cert, key] = broker.clientCertificate("station");
  {
    // The block ends this control before the second one below starts. Both are station bench3, and
    // two connections under one client id would push each other out.
    RemoteControl remote(target, "tavelor-test");
    ASSERT_TRUE(remote.startMqtt(
        optionsOf({"--mqtt", broker.tlsUrl(), "--mqtt-cafile", broker.caFile(), "--mqtt-cert", cert,
                   "--mqtt-key", key, "--mqtt-commands", "--station", "bench3"})));
    ASSERT_TRUE(waitUntil([&] { return remote.bridge()->takingCommands(); }));
    watcher.publish("tavelor/bench3/cmd", R"({"jsonrpc":"2.0","id":1,"method":"fast"})");
    ASSERT_TRUE(waitUntil([&] { return !watcher.payloadsOn("tavelor/bench3/reply").empty(); }));
    EXPECT_EQ(target.calls, std::vector<std::string>{"fast"});
  }

  // Trusting another authority, the station does not take this broker for its own.
  MqttBroker stranger(true);
  RemoteControl remote(target, "tavelor-test");
  remote.setReportListener([&](const std::string &line) { reports.push_back(line); });
  // The address and client certificate are the ones that worked above, so the foreign CA file is
  // what stops the connection.
  ASSERT_TRUE(
      remote.startMqtt(optionsOf({"--mqtt", broker.tlsUrl(), "--mqtt-cafile", stranger.caFile(),
                                  "--mqtt-cert", cert, "--mqtt-key", key, "--station", "bench3"})));
  EXPECT_TRUE(waitUntil([&] { return !reports.empty(); }));
  EXPECT_FALSE(remote.bridge()->connected());
}

// alarms
TEST_F(MqttBridgeTest, TheActiveAlarmsAreRetainedOnTheirTopicAsTheyChange) {
  const std::string alarms = "tavelor/bench3/alarms";
  startBridge();
  ASSERT_TRUE(waitUntil([&] { return !watcher->payloadsOn(alarms).empty(); }));
  // With no alarm active, an empty list is published rather than nothing at all.
  EXPECT_EQ(watcher->payloadsOn(alarms), std::vector<std::string>{"[]"});

  // The second member tells whether the alarm is active. The volume alarm has false there and must
  // not appear in the published list.
  RemoteAlarm lost{"card_lost", true, {}, {}, true, false, false, "the card is lost"};
  target.alarmList = {lost,
                      RemoteAlarm{"volume", false, 1000, "limit_ml", false, false, false, {}}};
  // The event line makes the bridge read the target's alarms again, so alarmList has to be changed
  // before it.
  remote->eventLine(R"({"event":"alarm","action":"raised","name":"card_lost"})");
  const std::string active =
      R"([{"acknowledged":false,"cause_gone":false,"name":"card_lost","text":"the card is lost"}])";
  ASSERT_TRUE(waitUntil([&] { return watcher->payloadsOn(alarms).size() == 2; }));
  // Compared as text, so the order of the keys counts; nlohmann::json sorts them by name.
  EXPECT_EQ(watcher->payloadsOn(alarms).back(), active);
  // An event that changes no alarm sends the list no more.
  remote->eventLine(R"({"event":"restart","cycle":2})");
  // Once the second event has arrived the bridge has handled it, and a needless copy of the list
  // would show in the count at the end.
  ASSERT_TRUE(waitUntil([&] { return watcher->payloadsOn(event).size() == 2; }));

  MqttWatcher late(broker.port(), alarms, MqttBroker::kWatcher, MqttBroker::kWatcherPassword,
                   "late");
  ASSERT_TRUE(waitUntil([&] { return !late.messages().empty(); }));
  EXPECT_TRUE(late.messages().front().retained);
  EXPECT_EQ(late.messages().front().payload, active);

  target.alarmList.clear();
  remote->eventLine(R"({"event":"alarm","action":"cleared","name":"card_lost"})");
  ASSERT_TRUE(waitUntil([&] { return watcher->payloadsOn(alarms).size() == 3; }));
  EXPECT_EQ(watcher->payloadsOn(alarms).back(), "[]");
  // Three in all: the empty list at the start, the raised alarm and the empty list again, with
  // none for the restart event.
  EXPECT_EQ(watcher->payloadsOn(alarms).size(), 3u);
}

} // namespace
} // namespace tavelor
