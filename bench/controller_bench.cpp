// One cycle tick through the controller (elapsed time, due entries, the card's outputs and
// pulse, the time text and the cursor), beside the card work alone in card_bench.
#include <benchmark/benchmark.h>

#include "cycle/controller.h"
#include "model/tick_clock.h"
#include "sim/simulated_card.h"

namespace tavelor {
namespace {

void BM_ControllerTick(benchmark::State &state) {
  SimulatedCard sim(kDefaultPort);
  InterfaceCard card{sim, kDefaultPort};
  ManualTickClock clock(1000);
  // No configuration file there: the default method, whose valves step every 0.1 minute.
  Controller controller({card, clock, "/nonexistent/tavelor-bench"});
  controller.setChartRect(chartRectForScreen(1920, 1080));
  if (!controller.loadConfiguration().result.ok()) {
    state.SkipWithError("no default records");
    return;
  }
  controller.setUp();
  controller.startCycle();
  for (auto _ : state) {
    clock.advance(kCycleTimerMs);
    benchmark::DoNotOptimize(controller.onCycleTick());
  }
  state.counters["accesses/tick"] = benchmark::Counter(static_cast<double>(sim.accessCount()) /
                                                       static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ControllerTick)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tavelor
