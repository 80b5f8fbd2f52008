/*
 * Gives the Modbus card a LabJack as its device; the base class does the rest.
 */
#include "card/labjack_port_io.h"

#include <utility>

#include "card/labjack_device.h"

namespace tavelor {

// The base is built before endpoint_, so the device gets the endpoint before the move empties it.
LabJackPortIo::LabJackPortIo(LabJackEndpoint endpoint, std::optional<labjack::Lines> lines,
                             Listener listener, LabJackTiming timing)
    : ModbusCardIo(std::make_unique<LabJackDevice>(endpoint, lines), std::move(listener),
                   std::move(timing)),
      endpoint_(std::move(endpoint)) {}

} // namespace tavelor
