#include "app/labjack_lock_key.h"

#include <netdb.h>
#include <sys/socket.h>

#include <stdlib.h>

#include <memory>

namespace tavelor {

namespace {
constexpr int kLabJackMapUnit = 1; // the unit of maps/labjack-t7.json and labjack-t4.json
} // namespace

std::string labjackLockKey(const LabJackEndpoint &endpoint) {
  // The hints the Modbus connection resolves with.
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_ADDRCONFIG;
  addrinfo *found = nullptr;
  const std::string service = std::to_string(endpoint.port);
  if (getaddrinfo(endpoint.host.c_str(), service.c_str(), &hints, &found) != 0 || !found)
    return endpoint.lockKey();
  const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owned(found, freeaddrinfo);
  // A name of both families is taken by its IPv4 address, which a LabJack always has:
  // "localhost" comes as ::1 first where the machine has IPv6, yet is the device at 127.0.0.1.
  const addrinfo *chosen = found;
  for (const addrinfo *each = found; each; each = each->ai_next) {
    if (each->ai_family == AF_INET) {
      chosen = each;
      break;
    }
  }
  char host[NI_MAXHOST];
  if (getnameinfo(chosen->ai_addr, chosen->ai_addrlen, host, sizeof host, nullptr, 0,
                  NI_NUMERICHOST) != 0)
    return endpoint.lockKey();
  return LabJackEndpoint{host, endpoint.port}.lockKey();
}

std::string modbusLockKey(const ModbusTarget &target, int unit) {
  if (!target.serial)
    return labjackLockKey(target.tcp) + "#" + std::to_string(unit);
  const std::unique_ptr<char, decltype(&free)> real(realpath(target.device.c_str(), nullptr), free);
  return real ? std::string(real.get()) : target.device;
}

CardLockName networkCardLock(const CardOption &option) {
  if (option.modbus)
    return {modbusLockKey(*option.modbus, option.map->unit),
            "the Modbus device " + option.modbus->text() + " (unit " +
                std::to_string(option.map->unit) + ")"};
  // A LabJack answers whatever unit a request names; its key is the one its shipped maps
  // take (unit 1), so that `labjack:HOST` and `modbus:HOST` with a LabJack map are one lock.
  return {modbusLockKey(ModbusTarget{false, *option.labjack, {}, {}}, kLabJackMapUnit),
          "the LabJack at " + option.labjack->lockKey()};
}

} // namespace tavelor
