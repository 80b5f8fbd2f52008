/*
 * Adds the entries that describe a Modbus device to a program's option list. Their callbacks only
 * store into the caller's args while the command line is read, and refuse nothing themselves. When
 * an option is given twice, the later value stands.
 */
#include "app/modbus_card_options.h"

namespace tavelor {

// The entries keep a reference to args, so it must stay in place for as long as they can be
// called.
void addModbusCardOptions(std::vector<ProgramOption> &options, ModbusCardArgs &args) {
  options.push_back({"card-map", "FILE",
                     "with --card modbus:HOST[:PORT] or modbus-rtu:DEVICE: the device's "
                     "register map, a JSON file",
                     [&args](const std::string &value) -> std::optional<std::string> {
                       args.map = value;
                       return std::nullopt;
                     }});
  // The value's name stays short: the help's column is the longest option's.
  options.push_back({"card-serial", "LINE",
                     "the serial line of --card modbus-rtu:DEVICE as BAUD,PARITY,DATA,STOP "
                     "(default 19200,E,8,1)",
                     [&args](const std::string &value) -> std::optional<std::string> {
                       args.serial = value;
                       return std::nullopt;
                     }});
  // The empty value name makes this a flag, so the parser refuses "--card-map-unverified=yes".
  options.push_back({"card-map-unverified", "",
                     "drive a register map marked as not yet checked on a device",
                     [&args](const std::string &) -> std::optional<std::string> {
                       args.unverified = true;
                       return std::nullopt;
                     }});
}

} // namespace tavelor
