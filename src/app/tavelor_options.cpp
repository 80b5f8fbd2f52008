/*
 * Builds the real-card program's name, help text and option list. The callbacks write into the
 * caller's TavelorOptions by reference, so that object must live until the command line has been
 * parsed. The card values are stored as typed; chooseCard judges them later.
 */
#include "app/tavelor_options.h"

#include "app/modbus_card_options.h"
#include "app/trace_option.h"

namespace tavelor {

ProgramInfo tavelorProgram(TavelorOptions &options) {
  ProgramInfo program{
      "tavelor",
      "Tavelor on the XLD-48 card's real I/O ports, or on a LabJack T7 or T4 over Modbus "
      "TCP, in the current folder's korvent.ini.",
      {{"card", "labjack:HOST[:PORT]",
        "drive a LabJack T7 or T4 at HOST (port 502 unless given) instead of the I/O ports",
        [&options](const std::string &value) -> std::optional<std::string> {
          // The optional keeps an option that was not given apart from one given with a value.
          options.card = value;
          return std::nullopt;
        }},
       {"card-lines", "D,R,V1,V2",
        "the LabJack's digital lines for direction, rotation, valve 1 and valve 2",
        [&options](const std::string &value) -> std::optional<std::string> {
          options.cardLines = value;
          return std::nullopt;
        }}}};
  addModbusCardOptions(program.options, options.modbus);
  program.options.push_back(traceOption(options.tracePath));
  // TavelorOptions derives from StationProgramOptions, so the same object serves as the station's
  // part.
  addStationOptions(program.options, options);
  return program;
}

} // namespace tavelor
