#pragma once
// The options of the real-card program: the card it drives, the I/O ports (no option) or a
// LabJack with --card and --card-lines, and the trace of its accesses.
#include <optional>
#include <string>

#include "app/card_option.h"
#include "app/program_options.h"
#include "app/station_program_options.h"

namespace tavelor {

struct TavelorOptions : StationProgramOptions {
  std::optional<std::string> card;      // --card labjack:HOST[:PORT]
  std::optional<std::string> cardLines; // --card-lines D,R,V1,V2
  ModbusCardArgs modbus;                // --card-map, --card-serial, --card-map-unverified
  std::string tracePath;                // --trace FILE; empty: no trace
};

ProgramInfo tavelorProgram(TavelorOptions &options);

} // namespace tavelor
