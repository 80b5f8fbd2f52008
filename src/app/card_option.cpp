/*
 * Turns the text of the card options into a CardOption or an error message for the user.
 * parseCardOptions collects the values of --card and --card-lines and passes them to chooseCard,
 * which takes the register-map path for a card that starts with "modbus" and the LabJack or I/O
 * port path otherwise. The host, port and device parsers return nullopt for malformed text and
 * leave the wording to chooseCard and chooseModbusCard, while parseSerial words its own error.
 */
#include "app/card_option.h"

#include <charconv>
#include <string_view>

#include "card/register_map_reader.h"

namespace tavelor {

namespace {

std::optional<std::uint16_t> portNumber(std::string_view text) {
  unsigned value = 0;
  // from_chars takes no leading blank or sign for an unsigned value, and end must reach the end of
  // the text, so "+502", "-1" and "502x" are refused just as "0" and "65536" are.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value == 0 ||
      value > 65535)
    return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// "HOST[:PORT]", an IPv6 address in brackets when a port follows.
std::optional<LabJackEndpoint> parseHostPort(std::string_view rest) {
  LabJackEndpoint endpoint;
  std::string_view portText;
  if (!rest.empty() && rest.front() == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos)
      return std::nullopt;
    // In "[::1]:502" the bracket closes at index 4, so the host is the 3 characters "::1" and
    // ":502" is left for the port.
    endpoint.host = std::string(rest.substr(1, close - 1));
    const std::string_view after = rest.substr(close + 1);
    if (!after.empty()) {
      // After the bracket there may be nothing or a colon with a port: "[::1]502" and "[::1]:" are
      // both refused.
      if (after.front() != ':')
        return std::nullopt;
      portText = after.substr(1);
      if (portText.empty())
        return std::nullopt;
    }
  } else if (rest.find(':') != rest.rfind(':')) {
    // With two or more colons a port could not be told from the address's last group, so
    // "fe80::1:502" is taken whole as the host.
    endpoint.host = std::string(rest); // a bare IPv6 address, the default port
  } else {
    const std::size_t colon = rest.find(':');
    // At most one colon is left here; without one, colon is npos and substr takes the whole text.
    endpoint.host = std::string(rest.substr(0, colon));
    if (colon != std::string_view::npos) {
      portText = rest.substr(colon + 1);
      if (portText.empty())
        return std::nullopt;
    }
  }
  if (endpoint.host.empty() || endpoint.host.find_first_of(" \t/") != std::string::npos)
    return std::nullopt;
  // Without a port in the text, endpoint.port keeps the default it was constructed with.
  if (!portText.empty()) {
    const std::optional<std::uint16_t> port = portNumber(portText);
    if (!port)
      return std::nullopt;
    endpoint.port = *port;
  }
  return endpoint;
}

} // namespace

std::optional<LabJackEndpoint> parseLabJackCard(const std::string &value) {
  constexpr std::string_view kPrefix = "labjack:";
  // rfind with position 0 can match at the start alone, which makes it a test for the prefix.
  if (value.rfind(kPrefix, 0) != 0)
    return std::nullopt;
  return parseHostPort(std::string_view(value).substr(kPrefix.size()));
}

std::optional<ModbusTarget> parseModbusCard(const std::string &value) {
  constexpr std::string_view kTcp = "modbus:";
  constexpr std::string_view kRtu = "modbus-rtu:";
  ModbusTarget target;
  if (value.rfind(kTcp, 0) == 0) {
    const std::optional<LabJackEndpoint> endpoint =
        parseHostPort(std::string_view(value).substr(kTcp.size()));
    if (!endpoint)
      return std::nullopt;
    target.tcp = *endpoint;
    return target;
  }
  // The size test refuses "modbus-rtu:" with no device after it; the device name itself is not
  // checked here.
  if (value.rfind(kRtu, 0) != 0 || value.size() == kRtu.size())
    return std::nullopt;
  target.serial = true;
  target.device = value.substr(kRtu.size());
  return target;
}

std::optional<SerialSettings> parseSerial(const std::string &value, std::string *error) {
  const std::string usage = "--card-serial takes BAUD,PARITY,DATA,STOP, e.g. 19200,E,8,1";
  std::vector<std::string_view> parts;
  std::string_view rest = value;
  // Empty pieces are kept, so a missing or extra comma changes the count: "19200,E,8" gives 3
  // parts and "19200,E,8,1," gives 5, and both are refused below.
  for (std::size_t comma; (comma = rest.find(',')) != std::string_view::npos;
       rest = rest.substr(comma + 1))
    parts.push_back(rest.substr(0, comma));
  parts.push_back(rest);
  auto number = [](std::string_view text, unsigned least, unsigned most) -> std::optional<int> {
    unsigned n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || n < least ||
        n > most)
      return std::nullopt;
    return static_cast<int>(n);
  };
  SerialSettings line;
  // The size test guards the indexing. With any count but 4 all three numbers are nullopt, and the
  // check below stops at !baud before it reads parts[1].
  const std::optional<int> baud = parts.size() == 4 ? number(parts[0], 1, 4000000) : std::nullopt;
  const std::optional<int> data = parts.size() == 4 ? number(parts[2], 5, 8) : std::nullopt;
  const std::optional<int> stop = parts.size() == 4 ? number(parts[3], 1, 2) : std::nullopt;
  if (!baud || !data || !stop || parts[1].size() != 1 ||
      std::string_view("NEO").find(parts[1][0]) == std::string_view::npos) {
    *error = usage + " (parity N, E or O; 5 to 8 data bits; 1 or 2 stop bits)";
    return std::nullopt;
  }
  line.baud = *baud;
  line.parity = parts[1][0];
  line.dataBits = *data;
  line.stopBits = *stop;
  return line;
}

namespace {

// The device by its map: the map read and checked, the serial line's settings.
std::string chooseModbusCard(CardOption &option, const std::string &card,
                             const ModbusCardArgs &args) {
  // Fills option step by step and returns an empty string on success; after an error, chooseCard
  // drops the half-filled option.
  option.modbus = parseModbusCard(card);
  if (!option.modbus)
    return "not a card: \"" + card + "\" (modbus:HOST[:PORT] or modbus-rtu:DEVICE)";
  if (args.serial) {
    if (!option.modbus->serial)
      return "--card-serial needs --card modbus-rtu:DEVICE";
    std::string error;
    const std::optional<SerialSettings> line = parseSerial(*args.serial, &error);
    if (!line)
      return error;
    option.modbus->line = *line;
  }
  // The part of card before its colon is "modbus" or "modbus-rtu", so the message names the form
  // that was used without its host or device.
  if (!args.map)
    return "--card " + card.substr(0, card.find(':')) + " needs --card-map FILE";
  const MapReading reading = readModbusMap(*args.map);
  if (!reading.map)
    return reading.error;
  // The limit depends on both the target and the map, so it can be tested only after both are
  // known; over TCP a unit above 247 passes this point.
  if (option.modbus->serial && reading.map->unit > 247)
    return *args.map + ": unit: " + std::to_string(reading.map->unit) +
           " is a TCP unit id; a serial line takes 1..247";
  // An unverified map needs the explicit flag, and even then leaves a warning for the start; with
  // a verified map the flag changes nothing.
  if (!reading.map->verified) {
    if (!args.unverified)
      return *args.map + ": verified: false: the map is not checked on a device yet; "
                         "--card-map-unverified drives it all the same";
    option.warning = "driving the register map " + *args.map +
                     ", which is not checked on a device yet (--card-map-unverified)";
  }
  option.map = reading.map;
  return {};
}

} // namespace

CardOptionResult parseCardOptions(const std::vector<std::string> &args) {
  std::optional<std::string> cardText;
  std::optional<std::string> linesText;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
    // Accepts "--card=VALUE" as well as "--card VALUE". The split is at the first '=', so later
    // ones stay in the value, and value is copied before name is cut short.
    if (const std::size_t eq = name.find('=');
        name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    if (name != "--card" && name != "--card-lines")
      return {std::nullopt, "unknown option: " + args[i]};
    if (!value) {
      if (i + 1 == args.size())
        return {std::nullopt, name + " needs a value"};
      // The next argument is the value whatever it looks like, and the increment keeps the loop
      // from reading it again as an option.
      value = args[++i];
    }
    if (name == "--card") {
      if (cardText)
        return {std::nullopt, "--card given twice"};
      cardText = *value;
    } else {
      if (linesText)
        return {std::nullopt, "--card-lines given twice"};
      linesText = *value;
    }
  }
  return chooseCard(cardText, linesText);
}

CardOptionResult chooseCard(const std::optional<std::string> &card,
                            const std::optional<std::string> &lines, const ModbusCardArgs &modbus) {
  CardOption option;
  // The test is for "modbus" without a colon, so a misspelt "modbusx:HOST" also goes this way and
  // gets the message that lists the Modbus forms.
  if (card && card->rfind("modbus", 0) == 0) {
    if (lines)
      return {std::nullopt, "--card-lines needs --card labjack:HOST: a map names its lines"};
    if (std::string error = chooseModbusCard(option, *card, modbus); !error.empty())
      return {std::nullopt, error};
    return {option, {}};
  }
  // Reached without a Modbus card, where these options would have no effect; the message names the
  // first one given, in the order map, serial, unverified.
  if (modbus.map || modbus.serial || modbus.unverified)
    return {std::nullopt, std::string(modbus.map      ? "--card-map"
                                      : modbus.serial ? "--card-serial"
                                                      : "--card-map-unverified") +
                              " needs --card modbus:HOST[:PORT] or modbus-rtu:DEVICE"};
  if (card) {
    option.labjack = parseLabJackCard(*card);
    if (!option.labjack)
      return {std::nullopt,
              "not a card: \"" + *card +
                  "\" (labjack:HOST[:PORT], modbus:HOST[:PORT] or modbus-rtu:DEVICE)"};
  }
  if (lines) {
    // A card that failed to parse has already returned, so this refuses lines given without
    // --card. If neither is given, the option stays empty and means the I/O ports.
    if (!option.labjack)
      return {std::nullopt, "--card-lines needs --card labjack:HOST"};
    std::string error;
    option.lines = labjack::parseLines(*lines, &error);
    if (!option.lines)
      return {std::nullopt, error};
  }
  return {option, {}};
}

const char *cardUsage() {
  return "usage: tavelor [--card labjack:HOST[:PORT]] [--card-lines D,R,V1,V2]\n"
         "  without --card       the XLD-48 card on the PC's I/O ports\n"
         "  --card labjack:HOST[:PORT]\n"
         "                       a LabJack T7 or T4 over Modbus TCP (port 502 by default)\n"
         "  --card-lines D,R,V1,V2\n"
         "                       the digital lines of direction, rotation, valve 1 and valve 2\n"
         "                       (default FIO0,FIO1,FIO2,FIO3 on a T7, FIO4,FIO5,FIO6,FIO7 on a "
         "T4)\n"
         "  --card modbus:HOST[:PORT] or --card modbus-rtu:DEVICE --card-map FILE\n"
         "                       any Modbus device by its register map, over TCP or RS-485\n"
         "  --card-serial BAUD,PARITY,DATA,STOP\n"
         "                       the serial line's settings (default 19200,E,8,1)\n"
         "  --card-map-unverified\n"
         "                       drive a map that is not yet checked on a device\n";
}

} // namespace tavelor
