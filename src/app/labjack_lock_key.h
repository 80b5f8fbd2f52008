#pragma once
// One program per LabJack, however its address is written: the card lock's key is the
// resolved address, so "localhost:502" and "127.0.0.1:502" are one device.
#include <string>

#include "card/labjack_endpoint.h"

namespace tavelor {

// "host:port" with the host's first IPv4 address in numeric form ("127.0.0.1:502"), or its
// first address when it has none ("[::1]:502"); the endpoint's own text when its host does
// not resolve.
std::string labjackLockKey(const LabJackEndpoint &endpoint);

} // namespace tavelor
