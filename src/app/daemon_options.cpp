/*
 * Describes the command line of the program without a screen and checks the combination once it is
 * read. daemonProgram builds the options, whose callbacks store values into the caller's
 * DaemonOptions; finishDaemonOptions must run after them, since it derives the card's kind and
 * refuses options that do not fit it. Checking at the end makes the order of the options on the
 * command line irrelevant.
 */
#include "app/daemon_options.h"

#include "app/modbus_card_options.h"
#include "app/trace_option.h"

namespace tavelor {

namespace {

// An option of the simulated card that also notes that it was given.
ProgramOption noted(ProgramOption option, bool &given) {
  // The original callback is moved out first because the new one replaces it in the same option
  // and then calls it. The flag is set before the value is examined, so it is true even when the
  // value is refused.
  auto take = std::move(option.take);
  option.take = [take = std::move(take), &given](const std::string &value) {
    given = true;
    return take(value);
  };
  return option;
}

} // namespace

// The callbacks refer to options and its fields, so that object must stay in place for as long as
// the returned program may be used.
ProgramInfo daemonProgram(DaemonOptions &options) {
  ProgramInfo program{"tavelord",
                      "Tavelor without a screen: the station in FOLDER, driven through its "
                      "control socket and the broker.",
                      {}};
  program.options.push_back({"card", "sim|port|labjack:HOST[:PORT]",
                             "the card: the simulated one, the XLD-48's I/O ports, or a "
                             "LabJack T7 or T4 (port 502 unless given)",
                             [&options](const std::string &value) -> std::optional<std::string> {
                               options.card = value;
                               return std::nullopt;
                             }});
  program.options.push_back({"card-lines", "D,R,V1,V2",
                             "the LabJack's digital lines for direction, rotation, valve 1 and "
                             "valve 2",
                             [&options](const std::string &value) -> std::optional<std::string> {
                               options.cardLines = value;
                               return std::nullopt;
                             }});
  addModbusCardOptions(program.options, options.modbus);
  // The address and the speed are wrapped because their fields alone need not show whether the
  // user gave them, and finishDaemonOptions has to know that for other cards.
  program.options.push_back(
      noted(cardAddressOption(options.sim.cardAddress), options.cardAddressGiven));
  program.options.push_back(noted(speedOption(options.sim.speed), options.speedGiven));
  program.options.push_back({"folder", "DIR",
                             "the folder of korvent.ini, records/ and the state file (default: "
                             "the current folder)",
                             [&options](const std::string &value) -> std::optional<std::string> {
                               options.folder = value;
                               return std::nullopt;
                             }});
  program.options.push_back(traceOption(options.sim.tracePath));
  addStationOptions(program.options, options.sim);
  return program;
}

std::string finishDaemonOptions(DaemonOptions &options) {
  if (!options.card)
    return "--card is needed: sim, port or labjack:HOST[:PORT]";
  // "sim" and "port" must match whole, while the network and serial forms are told by their
  // prefix; the host or device after it is not parsed in this function.
  const std::string &card = *options.card;
  if (card == "sim")
    options.kind = DaemonCard::kSim;
  else if (card == "port")
    options.kind = DaemonCard::kPort;
  else if (card.rfind("labjack:", 0) == 0)
    options.kind = DaemonCard::kLabJack;
  else if (card.rfind("modbus:", 0) == 0 || card.rfind("modbus-rtu:", 0) == 0)
    options.kind = DaemonCard::kModbus;
  else
    return "--card takes sim, port or labjack:HOST[:PORT] (or modbus:HOST[:PORT], "
           "modbus-rtu:DEVICE)";
  if (options.kind != DaemonCard::kSim) {
    if (options.speedGiven)
      return "--speed needs --card sim";
    if (options.cardAddressGiven)
      return "--card-address needs --card sim";
  }
  if (options.cardLines && options.kind != DaemonCard::kLabJack)
    return "--card-lines needs --card labjack:HOST[:PORT]";
  // Any one of the three is enough for a refusal with another card, so a forgotten or wrong --card
  // is reported instead of the map being ignored.
  if ((options.modbus.map || options.modbus.serial || options.modbus.unverified) &&
      options.kind != DaemonCard::kModbus)
    return "--card-map, --card-serial and --card-map-unverified need --card modbus:HOST[:PORT] "
           "or modbus-rtu:DEVICE";
  return {};
}

} // namespace tavelor
