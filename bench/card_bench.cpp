// One cycle tick's card work: the output write and the valve pulse on the simulated card,
// with its access log kept as the program keeps it.
#include <benchmark/benchmark.h>

#include "card/interface_card.h"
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
  state.counters["accesses/tick"] =
      benchmark::Counter(static_cast<double>(sim.accessCount()) /
                         static_cast<double>(state.iterations()));
}
BENCHMARK(BM_TickCardWork)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tavelor
