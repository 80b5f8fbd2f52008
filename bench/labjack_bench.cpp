// The LabJack card on loopback against the emulated device: how soon a tick's DAC write is on
// the wire, how long a valve pulse stays high, and what a tick costs while the device takes
// 200 ms for every reply.  BM_TickCardWork (the simulated card) is the reference beside them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "card/interface_card.h"
#include "card/labjack_port_io.h"
#include "helpers/labjack_emulator.h"

namespace tavelor {
namespace {

using testing::LabJackEmulator;
using namespace std::chrono;

std::int64_t nowUs() { return LabJackEmulator::nowUs(); }

// Waits for the `n`th write of the log (from 1), spinning so the wait adds no sleep's delay.
testing::ModbusRequest awaitWrite(const LabJackEmulator &device, std::size_t n) {
  while (true) {
    const std::vector<testing::ModbusRequest> writes = device.writes();
    if (writes.size() >= n)
      return writes[n - 1];
    std::this_thread::yield();
  }
}

void report(benchmark::State &state, std::vector<double> us, const char *what) {
  std::sort(us.begin(), us.end());
  state.counters[std::string(what) + "_median_us"] = us[us.size() / 2];
  state.counters[std::string(what) + "_worst_us"] = us.back();
  state.counters[std::string(what) + "_least_us"] = us.front();
}

struct Bench {
  explicit Bench() : io({"127.0.0.1", device.port()}, std::nullopt), card{io, kDefaultPort} {
    io.waitSettled(seconds(3));
    card.applyOutputs(kCycleRunning, kLeft, Real6::fromDouble(1.0), kModeVoltage, live);
    io.waitSettled(seconds(3));
    device.clearLog();
  }
  LabJackEmulator device;
  LabJackPortIo io;
  InterfaceCard card;
  DeviceSettings live{};
};

void BM_LabJackTickToWire(benchmark::State &state) {
  Bench b;
  std::vector<double> latency;
  bool high = false;
  for (auto _ : state) {
    high = !high;
    const std::int64_t start = nowUs();
    b.card.applyOutputs(kCycleRunning, kLeft, Real6::fromDouble(high ? 3.0 : 2.0), kModeVoltage,
                        b.live);
    const testing::ModbusRequest write = awaitWrite(b.device, 1);
    latency.push_back(static_cast<double>(write.us - start));
    state.SetIterationTime(latency.back() / 1e6);
    b.device.clearLog();
  }
  report(state, latency, "tick_to_dac");
}
BENCHMARK(BM_LabJackTickToWire)->Iterations(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_LabJackPulseWidth(benchmark::State &state) {
  Bench b;
  std::vector<double> width;
  for (auto _ : state) {
    b.card.pulseValves(true, state.iterations() % 2 == 0);
    const testing::ModbusRequest raise = awaitWrite(b.device, 1);
    const testing::ModbusRequest drop = awaitWrite(b.device, 2);
    width.push_back(static_cast<double>(drop.us - raise.us));
    state.SetIterationTime(width.back() / 1e6);
    b.device.clearLog();
  }
  report(state, width, "high");
}
BENCHMARK(BM_LabJackPulseWidth)->Iterations(500)->UseManualTime()->Unit(benchmark::kMicrosecond);

// One tick's card work, 55 ms apart, with the device answering each request after `delay`.
void BM_LabJackTick(benchmark::State &state) {
  Bench b;
  b.device.setReplyDelay(milliseconds(state.range(0)));
  std::vector<double> tick;
  int n = 0;
  for (auto _ : state) {
    const auto start = steady_clock::now();
    // A new speed every fourth tick, a valve every third: the work of a busy cycle.
    b.card.applyOutputs(kCycleRunning, kLeft, Real6::fromDouble(1.0 + (n / 4) % 2), kModeVoltage,
                        b.live);
    b.card.pulseValves(n % 3 == 0, false);
    tick.push_back(
        static_cast<double>(duration_cast<nanoseconds>(steady_clock::now() - start).count()) / 1e3);
    state.SetIterationTime(tick.back() / 1e6);
    ++n;
    std::this_thread::sleep_until(start + milliseconds(55));
  }
  report(state, tick, "tick");
  b.device.setReplyDelay(milliseconds(0));
}
BENCHMARK(BM_LabJackTick)
    ->Arg(0)
    ->Arg(200)
    ->Iterations(60)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tavelor
