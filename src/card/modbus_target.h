#pragma once
// Where a Modbus device listens: a host and a TCP port, or a serial line (RS-485) with its
// settings.
#include <cstdint>
#include <string>

#include "card/labjack_endpoint.h"

namespace tavelor {

struct SerialSettings {
  int baud = 19200;
  char parity = 'E'; // 'N', 'E' or 'O'
  int dataBits = 8;
  int stopBits = 1;
  bool operator==(const SerialSettings &) const = default;
};

struct ModbusTarget {
  bool serial = false;
  LabJackEndpoint tcp; // !serial
  std::string device;  // serial: "/dev/ttyUSB0"
  SerialSettings line; // serial

  // "host:port" or the device's path.
  std::string text() const { return serial ? device : tcp.text(); }
};

} // namespace tavelor
