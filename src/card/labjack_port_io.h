#pragma once
// The card on a LabJack T7 or T4 over Modbus TCP: the Modbus card with the LabJack's own
// steps.  It identifies the device by TEST and PRODUCT_ID, writes DAC0 = 0 V and the four
// lines low before anything else (on a T4 making the lines digital in between), brings the
// device's watchdog (0 V and the lines low after 2 s without the program) in line where its
// settings differ, and reads TEST to keep that watchdog fed.
#include <optional>

#include "card/labjack_endpoint.h"
#include "card/labjack_registers.h"
#include "card/modbus_card_io.h"

namespace tavelor {

using LabJackTiming = CardTiming;

class LabJackPortIo final : public ModbusCardIo {
public:
  // `lines`: nullopt takes the product's default lines.
  LabJackPortIo(LabJackEndpoint endpoint, std::optional<labjack::Lines> lines,
                Listener listener = {}, LabJackTiming timing = LabJackTiming());

  const LabJackEndpoint &endpoint() const { return endpoint_; }

private:
  const LabJackEndpoint endpoint_;
};

} // namespace tavelor
