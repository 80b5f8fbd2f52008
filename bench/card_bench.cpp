// One cycle tick's card work: the output write and the valve pulse on the simulated card,
// with its access log kept as the program keeps it.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "card/access_trace.h"
#include "card/card_monitor_model.h"
#include "card/interface_card.h"
#include "card/observed_port_io.h"
#include "model/tick_clock.h"
#include "sim/simulated_card.h"

namespace tavelor {
namespace {

void BM_TickCardWork(benchmark::State &state) {
  SimulatedCard sim(kDefaultPort);
  InterfaceCard card{sim, kDefaultPort};
  DeviceSettings live{};
  live.port.set(kDefaultPort);
  live.speedFactor = kReal6One;
  live.volumeFactor = kReal6One;
  const Real6 speed = Real6::fromDouble(1.5);
  bool valveDue = false;
  for (auto _ : state) {
    card.applyOutputs(kCycleRunning, kLeft, speed, kModeVoltage, live);
    card.pulseValves(valveDue, false);
    valveDue = !valveDue;
  }
  benchmark::DoNotOptimize(sim.log().size());
  state.counters["accesses/tick"] = benchmark::Counter(static_cast<double>(sim.accessCount()) /
                                                       static_cast<double>(state.iterations()));
}
BENCHMARK(BM_TickCardWork)->Unit(benchmark::kMicrosecond);

// A valve pulse (1003 accesses) as tavelor-sim makes it with the card monitor and the trace:
// through the observed ports, the monitor's model first and the trace after it.
void BM_PulseObservedAndTraced(benchmark::State &state) {
  SimulatedCard sim(kDefaultPort);
  ObservedPortIo ports(sim);
  std::FILE *sink = AccessTrace::open("/dev/null");
  AccessTrace trace(sink, AccessTrace::Clock::now());
  ManualTickClock clock;
  CardMonitorModel monitor(ports, kDefaultPort, clock, &sim.outputs(),
                           [&trace](const AccessEntry &access) { trace.record(access); });
  InterfaceCard card{ports, kDefaultPort};
  for (auto _ : state) {
    card.pulseValves(true, false);
    trace.flush(); // at the end of the tick, as the program does
  }
  benchmark::DoNotOptimize(sim.accessCount());
}
BENCHMARK(BM_PulseObservedAndTraced)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tavelor
