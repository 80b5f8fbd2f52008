#pragma once
// The options of the simulated-card program, for trying and testing.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/records.h"

namespace tavelor {

struct SimOptions {
  std::optional<std::uint16_t> cardAddress = kDefaultPort; // nullopt: no card answers
  std::string tracePath;                            // empty: no trace
  unsigned speed = 1;                               // 1..50
};

struct SimOptionsResult {
  std::optional<SimOptions> options; // nullopt: bad usage, `error` says why
  std::string error;
};

SimOptionsResult parseSimOptions(const std::vector<std::string> &args);
const char *simUsage();

} // namespace tavelor
