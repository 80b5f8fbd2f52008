#pragma once
// --card-map FILE, --card-serial BAUD,PARITY,DATA,STOP and --card-map-unverified: a Modbus
// device by its register map, the same in `tavelor` and `tavelord`.
#include <vector>

#include "app/card_option.h"
#include "app/program_options.h"

namespace tavelor {

void addModbusCardOptions(std::vector<ProgramOption> &options, ModbusCardArgs &args);

} // namespace tavelor
