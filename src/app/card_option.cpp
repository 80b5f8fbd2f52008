#include "app/card_option.h"

#include <charconv>
#include <string_view>

namespace tavelor {

namespace {

std::optional<std::uint16_t> portNumber(std::string_view text) {
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value == 0 ||
      value > 65535)
    return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

} // namespace

std::optional<LabJackEndpoint> parseLabJackCard(const std::string &value) {
  constexpr std::string_view kPrefix = "labjack:";
  if (value.rfind(kPrefix, 0) != 0)
    return std::nullopt;
  std::string_view rest = std::string_view(value).substr(kPrefix.size());
  LabJackEndpoint endpoint;
  std::string_view portText;
  if (!rest.empty() && rest.front() == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos)
      return std::nullopt;
    endpoint.host = std::string(rest.substr(1, close - 1));
    const std::string_view after = rest.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':')
        return std::nullopt;
      portText = after.substr(1);
      if (portText.empty())
        return std::nullopt;
    }
  } else if (rest.find(':') != rest.rfind(':')) {
    endpoint.host = std::string(rest); // a bare IPv6 address, the default port
  } else {
    const std::size_t colon = rest.find(':');
    endpoint.host = std::string(rest.substr(0, colon));
    if (colon != std::string_view::npos) {
      portText = rest.substr(colon + 1);
      if (portText.empty())
        return std::nullopt;
    }
  }
  if (endpoint.host.empty() || endpoint.host.find_first_of(" \t/") != std::string::npos)
    return std::nullopt;
  if (!portText.empty()) {
    const std::optional<std::uint16_t> port = portNumber(portText);
    if (!port)
      return std::nullopt;
    endpoint.port = *port;
  }
  return endpoint;
}

CardOptionResult parseCardOptions(const std::vector<std::string> &args) {
  std::optional<std::string> cardText;
  std::optional<std::string> linesText;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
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
                            const std::optional<std::string> &lines) {
  CardOption option;
  if (card) {
    option.labjack = parseLabJackCard(*card);
    if (!option.labjack)
      return {std::nullopt, "not a card: \"" + *card + "\" (labjack:HOST[:PORT])"};
  }
  if (lines) {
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
         "T4)\n";
}

} // namespace tavelor
