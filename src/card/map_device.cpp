/*
 * Runs a device described by a register map through the steps the Modbus card asks for. Opening
 * connects, and starting identifies the device, puts its outputs in the safe state and settles its
 * watchdog, in that order. Later output writes are turned into requests by the map's helper
 * functions and sent one after another. A failed link operation ends the step at once and is
 * passed up as false or nullopt.
 */
#include "card/map_device.h"

#include "card/interface_card.h"
#include "card/modbus_link.h"

#include <sstream>

namespace tavelor {

namespace {

// A stream prints 7 as "7", where std::to_string would give "7.000000".
std::string numberText(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

} // namespace

CardTiming mapTiming(const ModbusMap &map, CardTiming timing) {
  // The map's values replace those passed in; a zero interval becomes a day because the worker
  // always needs a due time.
  timing.keepAlive = map.keepAlive.count() > 0 ? map.keepAlive : std::chrono::hours(24);
  timing.valveHigh = map.valvePulse;
  return timing;
}

std::string MapDevice::where() const {
  return "the " + map_.name + " (unit " + std::to_string(map_.unit) + ") " +
         (target_.serial ? "on " : "at ") + target_.text();
}

bool MapDevice::open(ModbusLink &link, std::chrono::milliseconds reply) {
  return link.connect(target_, map_.unit, reply);
}

bool MapDevice::start(ModbusLink &link, std::string *why, std::string *connected,
                      const Note &note) {
  // Three outcomes: nullopt is a failed read, false another device, true the right one or a map
  // without a probe.
  const std::optional<bool> ours = identified(link);
  if (!ours) {
    *why = link.error();
    return false;
  }
  // Not ours to write: whatever else answers there keeps its registers.
  if (!*ours) {
    *why = "the device there does not hold " + numberText(map_.probeValue) + " at register " +
           std::to_string(map_.probe->address);
    return false;
  }
  // The safe state first, before anything the program sent.
  if (!link.write(analogRequest(map_, 0)) || !send(link, linesLowRequests(map_)) ||
      !settleWatchdog(link, note)) {
    *why = link.error();
    return false;
  }
  *connected = "connected to " + where();
  return true;
}

// Compares register words, not numbers, so the held value must match the encoded one bit for bit.
// Without a probe nothing is read.
std::optional<bool> MapDevice::identified(ModbusLink &link) {
  if (!map_.probe)
    return true;
  std::vector<std::uint16_t> words(static_cast<std::size_t>(wordCount(map_.probe->type)));
  if (!link.read(map_.probe->address, static_cast<int>(words.size()), words.data()))
    return std::nullopt;
  return words == encodeValue(*map_.probe, map_.probeValue);
}

bool MapDevice::writeDac(ModbusLink &link, std::uint16_t count) {
  return link.write(analogRequest(map_, count));
}

bool MapDevice::writeLines(ModbusLink &link, std::uint8_t from, std::uint8_t to) {
  return send(link, lineRequests(map_, from, to));
}

bool MapDevice::keepAlive(ModbusLink &link) {
  const RegisterValue &read = map_.probe ? *map_.probe : map_.analog.value;
  std::uint16_t words[2] = {};
  return link.read(read.address, wordCount(read.type), words);
}

std::optional<std::uint8_t> MapDevice::probe(ModbusLink &link) {
  const std::optional<bool> ours = identified(link);
  if (!ours)
    return std::nullopt;
  // Without a probe in the map, a device that answers is the card.
  if (!map_.probe && !keepAlive(link))
    return std::nullopt;
  // A wrong device is still an answer, 0xFF; nullopt is kept for a failed link, which makes the
  // caller drop the connection.
  return *ours ? kCardIdentification : std::uint8_t{0xFF};
}

// Stops at the first failure; requests already sent stay in effect.
bool MapDevice::send(ModbusLink &link, const std::vector<OutputRequest> &requests) {
  for (const OutputRequest &request : requests)
    if (!link.write(request))
      return false;
  return true;
}

// Each block of registers is read first and written only when it differs, so a repeated start on a
// settled device writes nothing and gives no note. After a failure halfway, the next start
// compares again from the first block.
bool MapDevice::settleWatchdog(ModbusLink &link, const Note &note) {
  bool wrote = false;
  for (const RegisterWords &wanted : map_.watchdog) {
    std::vector<std::uint16_t> held(wanted.values.size());
    if (!link.read(wanted.address, static_cast<int>(held.size()), held.data()))
      return false;
    if (held == wanted.values)
      continue;
    if (!link.write(OutputRequest{OutputRequest::kRegisters, wanted.address, wanted.values}))
      return false;
    wrote = true;
  }
  if (wrote)
    note(where() + ": watchdog set to the safe outputs after " +
         std::to_string(map_.watchdogTimeout.count()) + " ms without the program");
  return true;
}

} // namespace tavelor
