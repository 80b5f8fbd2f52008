#include "app/sim_options.h"

#include <cerrno>
#include <cstdlib>

namespace tavelor {

namespace {

std::optional<unsigned long> parseNumber(const std::string &text, int base) {
  if (text.empty() || text.size() > 8)
    return std::nullopt;
  char *end = nullptr;
  errno = 0;
  const unsigned long v = std::strtoul(text.c_str(), &end, base);
  if (errno != 0 || end != text.c_str() + text.size() || text[0] == '-' || text[0] == '+')
    return std::nullopt;
  return v;
}

} // namespace

const char *simUsage() {
  return "usage: tavelor-sim [--card-address ADDR|none] [--trace FILE] [--speed N]\n"
         "  --card-address ADDR  hexadecimal base address where the simulated card answers"
         " (default 23A); none: no card answers\n"
         "  --trace FILE         write every card access to FILE, one line each\n"
         "  --speed N            run N times faster (1 to 50)\n";
}

SimOptionsResult parseSimOptions(const std::vector<std::string> &args) {
  SimOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string &arg = args[i];
    if (i + 1 >= args.size())
      return {std::nullopt, arg.rfind("--", 0) == 0 ? arg + " needs a value" : "unknown argument " + arg};
    const std::string &value = args[++i];
    if (arg == "--card-address") {
      if (value == "none") {
        options.cardAddress.reset();
        continue;
      }
      std::string digits = value;
      if (digits.rfind("0x", 0) == 0 || digits.rfind("0X", 0) == 0)
        digits = digits.substr(2);
      const auto v = parseNumber(digits, 16);
      if (!v || *v > 0xFFFE)
        return {std::nullopt, "--card-address takes a hexadecimal port from 0 to FFFE or none"};
      options.cardAddress = static_cast<std::uint16_t>(*v);
    } else if (arg == "--trace") {
      options.tracePath = value;
    } else if (arg == "--speed") {
      const auto v = parseNumber(value, 10);
      if (!v || *v < 1 || *v > 50)
        return {std::nullopt, "--speed takes a whole number from 1 to 50"};
      options.speed = static_cast<unsigned>(*v);
    } else {
      return {std::nullopt, "unknown argument " + arg};
    }
  }
  return {options, {}};
}

} // namespace tavelor
