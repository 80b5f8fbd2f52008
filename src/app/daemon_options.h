#pragma once
// The options of `tavelord`, the station without a screen: the card it drives (--card sim,
// port or labjack:HOST[:PORT]), the folder it keeps, and the options of the window programs.
#include <optional>
#include <string>

#include "app/card_option.h"
#include "app/program_options.h"
#include "app/sim_options.h"

namespace tavelor {

enum class DaemonCard { kSim, kPort, kLabJack, kModbus };

struct DaemonOptions {
  std::optional<std::string> card;      // as given; checked by finishDaemonOptions
  std::optional<std::string> cardLines; // --card-lines D,R,V1,V2 (a LabJack)
  ModbusCardArgs modbus;                // --card-map, --card-serial, --card-map-unverified
  SimOptions sim;                       // --card-address, --speed, --trace, --mqtt…, --socket…
  bool cardAddressGiven = false;
  bool speedGiven = false;
  std::string folder; // --folder DIR; empty: the current folder
  // Filled by finishDaemonOptions.
  DaemonCard kind = DaemonCard::kSim;
};

ProgramInfo daemonProgram(DaemonOptions &options);
// After the command line: why its options do not go together, or "" (the card is named, the
// simulated card's options only with it).
std::string finishDaemonOptions(DaemonOptions &options);

} // namespace tavelor
