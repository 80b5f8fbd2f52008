#pragma once
// What the program does with its records from start-up to the first cycle tick, without a
// window: the Methods menu labels, the control refresh's and the schedule's card writes, the
// probe, the chart, a Run with two ticks, next speed and fast rotation.  Each step checks
// what must hold after it and stops the run when it does not.
#include <cstdint>

#include "model/records.h"

namespace tavelor::fuzz {

void runStartup(ControllerRecords &records, std::uint16_t portAddress);

} // namespace tavelor::fuzz
