// tavelor-state.json as any file may hold it: what is taken is a valid state, and what the
// program writes of it reads back as the same state, other keys included, its volume to the
// file's six decimals; written again, it is the same text.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "station/station_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace tavelor;
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  std::string why;
  const std::optional<StationState> state = parseStationState(text, why);
  if (!state) {
    if (why.empty())
      std::abort(); // a refusal always says why
    return 0;
  }
  for (const ValvePosition &valve : state->valves)
    if (!validValvePosition(valve))
      std::abort();
  const std::string written = stationStateText(*state);
  std::string again;
  const std::optional<StationState> back = parseStationState(written, again);
  if (!back)
    std::abort();
  StationState expected = *state;
  expected.volumeMl = back->volumeMl;
  if (*back != expected ||
      std::abs(back->volumeMl - state->volumeMl) > 5e-7 + 1e-12 * std::abs(state->volumeMl))
    std::abort();
  if (stationStateText(*back) != written)
    std::abort();
  return 0;
}
