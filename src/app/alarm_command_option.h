#pragma once
// --alarm-command PROGRAM, the same in every program: the lab's program that each raised
// alarm starts, without a shell, the alarm in its environment.
#include <string>

#include "app/program_options.h"

namespace tavelor {

ProgramOption alarmCommandOption(std::string &program);

} // namespace tavelor
