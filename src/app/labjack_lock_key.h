#pragma once
// One program per LabJack, however its address is written: the card lock's key is the
// resolved address, so "localhost:502" and "127.0.0.1:502" are one device.
#include <string>

#include "app/card_option.h"
#include "card/labjack_endpoint.h"

namespace tavelor {

// "host:port" with the host's first IPv4 address in numeric form ("127.0.0.1:502"), or its
// first address when it has none ("[::1]:502"); the endpoint's own text when its host does
// not resolve.
std::string labjackLockKey(const LabJackEndpoint &endpoint);

// A device by its map: over TCP the LabJack's key and "#unit" ("127.0.0.1:502#3"), since
// units behind one gateway are devices of their own; over a serial line the device's real
// path alone ("/dev/ttyUSB0" for a link to it), since one line carries one master.
std::string modbusLockKey(const ModbusTarget &target, int unit);

// A network card's lock: the key, and how the program names the device when it is taken.
struct CardLockName {
  std::string key;
  std::string label;
};
CardLockName networkCardLock(const CardOption &option);

} // namespace tavelor
