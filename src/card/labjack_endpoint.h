#pragma once
// Where a LabJack listens: a host name or address and a Modbus TCP port.
#include <cstdint>
#include <string>

namespace tavelor {

inline constexpr std::uint16_t kModbusPort = 502;

struct LabJackEndpoint {
  std::string host;
  std::uint16_t port = kModbusPort;

  // "host:port", an IPv6 address in brackets.
  std::string text() const {
    const std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return shown + ":" + std::to_string(port);
  }
  // One program per device: the card lock is taken on this key.
  std::string lockKey() const { return text(); }
};

} // namespace tavelor
