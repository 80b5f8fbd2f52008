#pragma once
// The options of the simulated-card program, for trying and testing.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "app/program_options.h"
#include "app/station_program_options.h"

#include "cycle/cycle_tick.h"
#include "model/records.h"

namespace tavelor {

struct SimOptions : StationProgramOptions {
  std::optional<std::uint16_t> cardAddress = kDefaultPort; // nullopt: no card answers
  std::string tracePath;                                   // empty: no trace
  unsigned speed = 1;                                      // 1..50
};

// The program's command line, filling `options` as it is read.
ProgramInfo simProgram(SimOptions &options);
// --card-address ADDR and --speed N of the simulated card, for every program that has one.
ProgramOption cardAddressOption(std::optional<std::uint16_t> &address);
ProgramOption speedOption(unsigned &speed);
// The cycle timer's period when the clock runs `speed` times faster.
inline unsigned cyclePeriodMs(unsigned speed) {
  return std::max(1u, (kCycleTimerMs + speed / 2) / speed);
}

} // namespace tavelor
