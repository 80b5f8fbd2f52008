// The program on the lab's broker from its start to its exit: the record's first event
// reaches the event topic, the first status shows the card as set-up found it, and a running
// cycle's last events come before the offline messages. A second program of the folder does
// not join at all: it would take the first one's client id.
#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/app_main.h"
#include "cycle/controller.h"
#include "helpers/temp_dir.h"
#include "model/config_file.h"
#include "model/config_image_io.h"
#include "model/records.h"
#include "remote/mqtt_broker.h"
#include "remote/mqtt_options.h"
#include "remote/mqtt_watcher.h"
#include "sim/simulated_card.h"
#include "ui/main_window.h"

namespace tavelor::testing {
namespace {

using nlohmann::json;

bool within(std::chrono::seconds limit, const std::function<bool()> &done) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(MqttProgram, TheBrokerHearsTheStartFirstAndTheStopAndExitBeforeTheStationGoes) {
  MqttBroker broker;
  ASSERT_TRUE(broker.start());
  MqttWatcher watcher(broker.port(), "tavelor/bench3/#", MqttBroker::kWatcher,
                      MqttBroker::kWatcherPassword);
  ASSERT_TRUE(within(std::chrono::seconds(10), [&] { return watcher.subscriptions() > 0; }));

  TempDir dir;
  ControllerRecords records;
  buildDefaults(records);
  ASSERT_TRUE(writeConfigImage(dir.file(kConfigFileName), imageBytes(records.image)).ok());
  MqttOptions mqtt;
  const std::vector<std::string> args{"--mqtt", broker.url(),         "--station",
                                      "bench3", "--mqtt-credentials", broker.credentialsFile()};
  for (std::size_t i = 0; i < args.size(); i += takeMqttOption(args, i, mqtt).used) {
  }
  ASSERT_EQ(finishMqttOptions(mqtt, dir.path()), "");

  const auto eventNames = [&] {
    std::vector<std::string> names;
    for (const std::string &e : watcher.payloadsOn("tavelor/bench3/event"))
      names.push_back(json::parse(e).value("event", ""));
    return names;
  };
  // Runs the program in the folder until `closeWhen` holds, checked from its event loop.
  const auto runProgram = [&](bool first, const std::function<bool()> &closeWhen) {
    SimulatedCard simulated(kDefaultPort);
    InterfaceCard card{simulated, kDefaultPort};
    ManualTickClock clock(1000);
    QTimer closing;
    AppParts parts{card, clock, 55, [&](MainWindow &window, Controller &controller) {
                     controller.startCycle();
                     QObject::connect(&closing, &QTimer::timeout, &window, [&] {
                       if (closeWhen())
                         window.close();
                     });
                     closing.start(5);
                   }};
    parts.mqtt = &mqtt;
    parts.firstInFolder = [first] { return first; };
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const int code = runTavelor(*qobject_cast<QApplication *>(QCoreApplication::instance()), parts);
    std::filesystem::current_path(previous);
    return code;
  };
  EXPECT_EQ(runProgram(false, [] { return true; }), 0);
  // The window closes once the broker has the cycle's start: the events before it were kept
  // until the connection.
  EXPECT_EQ(runProgram(true,
                       [&] {
                         const auto names = eventNames();
                         return std::find(names.begin(), names.end(), "run") != names.end();
                       }),
            0);

  ASSERT_TRUE(within(std::chrono::seconds(10), [&] {
    const auto on = watcher.payloadsOn("tavelor/bench3/availability");
    return !on.empty() && on.back() == "offline";
  }));
  EXPECT_EQ(watcher.payloadsOn("tavelor/bench3/availability"),
            (std::vector<std::string>{"online", "offline"}));
  const auto names = eventNames();
  ASSERT_GE(names.size(), 4u);
  EXPECT_EQ(names.front(), "start");
  EXPECT_EQ(std::vector<std::string>(names.end() - 2, names.end()),
            (std::vector<std::string>{"stop", "exit"}));
  const auto statuses = watcher.payloadsOn("tavelor/bench3/status");
  ASSERT_GE(statuses.size(), 2u);
  EXPECT_EQ(json::parse(statuses.front())["card"]["probe_ok"], true);
  const auto messages = watcher.messages();
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages[messages.size() - 3].payload.find(R"("event":"exit")") != std::string::npos,
            true);
  EXPECT_EQ(messages[messages.size() - 2].payload, R"({"state":"offline"})");
  EXPECT_EQ(messages.back().payload, "offline");
}

} // namespace
} // namespace tavelor::testing
