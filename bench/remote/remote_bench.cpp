// What the remote control costs the program, beside one output write of a tick on the
// simulated card as the reference: a status request answered, a record event handed over by
// the tick's code and delivered to a subscribed client, an event kept while the broker is away.
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>

#include "card/interface_card.h"
#include "remote/fake_target.h"
#include "remote/mqtt_bridge.h"
#include "remote/remote_control.h"
#include "remote/rpc_dispatcher.h"
#include "remote/rpc_protocol.h"
#include "sim/simulated_card.h"

namespace tavelor {
namespace {

constexpr const char *kEvent =
    R"({"t":"2026-12-23T18:31:22.123Z","ms":1234.567,"event":"valve","valve":1,"source":"cycle","due":0.05,"at":0.0502,"late_ms":3.1,"position":4})";

void BM_ReferenceOutputWrite(benchmark::State &state) {
  SimulatedCard sim(kDefaultPort);
  InterfaceCard card{sim, kDefaultPort};
  DeviceSettings live{};
  live.port.set(kDefaultPort);
  for (auto _ : state)
    card.applyOutputs(kCycleRunning, kLeft, Real6::fromDouble(1.5), kModeVoltage, live);
}
BENCHMARK(BM_ReferenceOutputWrite);

void BM_StatusRequest(benchmark::State &state) {
  testing::FakeTarget target;
  RpcDispatcher dispatcher(target);
  RpcSession session;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        dispatcher.handle(R"({"jsonrpc":"2.0","id":1,"method":"status"})", session));
}
BENCHMARK(BM_StatusRequest);

MqttOptions awayBroker() {
  MqttOptions options;
  options.url = "mqtt://127.0.0.1:9";
  options.host = "127.0.0.1";
  options.port = 9;
  options.station = "bench";
  return options;
}

// The tick's own share: eventLine only queues; the loop's delivery is timed apart below.
void BM_EventHandOver(benchmark::State &state) {
  testing::FakeTarget target;
  RemoteControl remote(target, "bench");
  remote.startMqtt(awayBroker());
  std::size_t n = 0;
  for (auto _ : state) {
    remote.eventLine(kEvent);
    if (++n % 64 == 0) {
      state.PauseTiming();
      QCoreApplication::sendPostedEvents();
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_EventHandOver);

// The event loop's share for one subscribed client: the notification built, sent on a Unix
// stream socket and read back by the client.
void BM_EventToSubscriber(benchmark::State &state) {
  int pair[2];
  ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
  char buffer[4096];
  for (auto _ : state) {
    const std::string line = rpc::notificationLine("event", kEvent) + "\n";
    benchmark::DoNotOptimize(::send(pair[0], line.data(), line.size(), MSG_NOSIGNAL));
    benchmark::DoNotOptimize(::recv(pair[1], buffer, sizeof buffer, 0));
  }
  ::close(pair[0]);
  ::close(pair[1]);
}
BENCHMARK(BM_EventToSubscriber);

void BM_EventWhileBrokerAway(benchmark::State &state) {
  MqttBridge bridge(awayBroker(), std::nullopt, [](const std::string &) {});
  for (auto _ : state)
    bridge.publishEvent(kEvent);
  state.counters["lost"] = static_cast<double>(bridge.eventsLost());
}
BENCHMARK(BM_EventWhileBrokerAway);

} // namespace
} // namespace tavelor

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
