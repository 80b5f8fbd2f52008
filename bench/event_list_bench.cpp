// Parsing a full 100-character list text, as every schedule preparation does four times.
#include <benchmark/benchmark.h>

#include <string>

#include "cycle/event_list.h"

namespace tavelor {
namespace {

void BM_ParseFullEventList(benchmark::State &state) {
  // 28 tokens, blanks and a falling value included: the filter has work, the last tokens
  // are dropped.
  const std::string full = "0.125, 0.25,0.5,1, 1.5,2,2.5,3,2.9,3.5,4,4.5, 5,6,7,7.5,8,8.5,9,"
                           "9.5,10,10.5,11,11.5,12.25,13,14.5,15";
  EventList list;
  for (auto _ : state) {
    parseEventList(full, state.range(0) != 0, list);
    benchmark::DoNotOptimize(list);
  }
  state.SetLabel(std::to_string(full.size()) + " characters");
}
BENCHMARK(BM_ParseFullEventList)->Arg(0)->Arg(1)->ArgName("filter")->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tavelor
