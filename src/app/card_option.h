#pragma once
// The options that choose the card of `tavelor`: the I/O ports (no option), a LabJack T7 or
// T4 over Modbus TCP (--card labjack:HOST[:PORT], with --card-lines D,R,V1,V2), or any Modbus
// device by its register map (--card modbus:HOST[:PORT] or modbus-rtu:DEVICE, with
// --card-map FILE, --card-serial and --card-map-unverified).
#include <optional>
#include <string>
#include <vector>

#include "card/labjack_endpoint.h"
#include "card/labjack_registers.h"
#include "card/modbus_target.h"
#include "card/register_map.h"

namespace tavelor {

struct CardOption {
  std::optional<LabJackEndpoint> labjack; // nullopt: the card's I/O ports
  std::optional<labjack::Lines> lines;    // nullopt: the product's default lines
  std::optional<ModbusTarget> modbus;     // a Modbus device by its map, in place of a LabJack
  std::optional<ModbusMap> map;           // with `modbus`
  std::string warning;                    // one line for standard error at start, or empty

  // Either network card: a LabJack or a device by its map.
  bool modbusCard() const { return labjack || modbus; }
};

// The options of a device by its register map, as the command line gave them.
struct ModbusCardArgs {
  std::optional<std::string> map;    // --card-map FILE
  std::optional<std::string> serial; // --card-serial BAUD,PARITY,DATA,STOP
  bool unverified = false;           // --card-map-unverified
};

struct CardOptionResult {
  std::optional<CardOption> option; // nullopt: bad usage, `error` says why
  std::string error;
};

// The card the values of --card and --card-lines choose, as the program's command line gave
// them (nothing: the option was not given).
CardOptionResult chooseCard(const std::optional<std::string> &card,
                            const std::optional<std::string> &lines,
                            const ModbusCardArgs &modbus = {});

// `args` without the program's name; every argument must be one of the card's options.
CardOptionResult parseCardOptions(const std::vector<std::string> &args);

// "labjack:HOST[:PORT]" (an IPv6 address in brackets when a port follows).
std::optional<LabJackEndpoint> parseLabJackCard(const std::string &value);
// "modbus:HOST[:PORT]" or "modbus-rtu:DEVICE"; nullopt for anything else.
std::optional<ModbusTarget> parseModbusCard(const std::string &value);
// "BAUD,PARITY,DATA,STOP": e.g. "19200,E,8,1"; nullopt with `error` set when wrong.
std::optional<SerialSettings> parseSerial(const std::string &value, std::string *error);

const char *cardUsage();

} // namespace tavelor
