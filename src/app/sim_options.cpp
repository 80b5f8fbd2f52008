/*
 * Builds the simulated-card program's command line, with the checks for its card address and
 * speed. Both number options go through one strict parser and store a value only once it is within
 * range. The entries write into the caller's SimOptions, which must outlive them.
 */
#include "app/sim_options.h"

#include <cerrno>
#include <cstdlib>

#include "app/trace_option.h"

namespace tavelor {

namespace {

std::optional<unsigned long> parseNumber(const std::string &text, int base) {
  // Eight digits at most: even FFFFFFFF fits an unsigned long of 32 bits.
  if (text.empty() || text.size() > 8)
    return std::nullopt;
  char *end = nullptr;
  errno = 0;
  const unsigned long v = std::strtoul(text.c_str(), &end, base);
  // strtoul stops quietly at a wrong character and accepts signs, so "12x" is caught by the end
  // pointer and "-1" by its first character.
  if (errno != 0 || end != text.c_str() + text.size() || text[0] == '-' || text[0] == '+')
    return std::nullopt;
  return v;
}

} // namespace

ProgramOption cardAddressOption(std::optional<std::uint16_t> &address) {
  return {"card-address", "ADDR",
          "hexadecimal base address where the simulated card answers (default 23A); none: no "
          "card answers",
          [&address](const std::string &value) -> std::optional<std::string> {
            if (value == "none") {
              // An empty address is a choice of its own here, not a missing value: it replaces the
              // default.
              address.reset();
              return std::nullopt;
            }
            std::string digits = value;
            // The prefix goes first so that it does not count towards the eight characters:
            // "0x23A" becomes "23A", while "0x" alone becomes empty and is refused.
            if (digits.rfind("0x", 0) == 0 || digits.rfind("0X", 0) == 0)
              digits = digits.substr(2);
            const auto v = parseNumber(digits, 16);
            if (!v || *v > 0xFFFE)
              return "--card-address takes a hexadecimal port from 0 to FFFE or none";
            address = static_cast<std::uint16_t>(*v);
            return std::nullopt;
          }};
}

ProgramOption speedOption(unsigned &speed) {
  return {"speed", "N", "run N times faster (1 to 50)",
          [&speed](const std::string &value) -> std::optional<std::string> {
            const auto v = parseNumber(value, 10);
            // Zero must stay out, since cyclePeriodMs divides by the speed.
            if (!v || *v < 1 || *v > 50)
              return "--speed takes a whole number from 1 to 50";
            speed = static_cast<unsigned>(*v);
            return std::nullopt;
          }};
}

ProgramInfo simProgram(SimOptions &options) {
  ProgramInfo program{
      "tavelor-sim", "Tavelor on a simulated XLD-48 card, without the hardware.", {}};
  program.options.push_back(cardAddressOption(options.cardAddress));
  program.options.push_back(traceOption(options.tracePath));
  program.options.push_back(speedOption(options.speed));
  // Fills the StationProgramOptions part of the same object.
  addStationOptions(program.options, options);
  // Where the window opens, for scripts that take pictures of it.
  program.toolkitOptions = {"-geometry", "-qwindowgeometry"};
  return program;
}

} // namespace tavelor
