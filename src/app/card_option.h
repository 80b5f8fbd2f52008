#pragma once
// The options that choose the card of `tavelor`: the I/O ports (no option) or a LabJack T7 or
// T4 over Modbus TCP (--card labjack:HOST[:PORT], with --card-lines D,R,V1,V2).
#include <optional>
#include <string>
#include <vector>

#include "card/labjack_endpoint.h"
#include "card/labjack_registers.h"

namespace tavelor {

struct CardOption {
  std::optional<LabJackEndpoint> labjack; // nullopt: the card's I/O ports
  std::optional<labjack::Lines> lines;    // nullopt: the product's default lines
};

struct CardOptionResult {
  std::optional<CardOption> option; // nullopt: bad usage, `error` says why
  std::string error;
};

// The card the values of --card and --card-lines choose, as the program's command line gave
// them (nothing: the option was not given).
CardOptionResult chooseCard(const std::optional<std::string> &card,
                            const std::optional<std::string> &lines);

// `args` without the program's name; every argument must be one of the card's options.
CardOptionResult parseCardOptions(const std::vector<std::string> &args);

// "labjack:HOST[:PORT]" (an IPv6 address in brackets when a port follows).
std::optional<LabJackEndpoint> parseLabJackCard(const std::string &value);

const char *cardUsage();

} // namespace tavelor
