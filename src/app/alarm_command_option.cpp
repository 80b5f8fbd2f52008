/*
 * Builds the option that stores a non-empty program name in the caller's string; the callback
 * holds that string by reference, so it must outlive the option.
 */
#include "app/alarm_command_option.h"

namespace tavelor {

ProgramOption alarmCommandOption(std::string &program) {
  return {"alarm-command", "PROGRAM",
          "run PROGRAM (no shell) at each alarm raised, the alarm in TAVELOR_ALARM, "
          "TAVELOR_TEXT and more",
          [&program](const std::string &value) -> std::optional<std::string> {
            if (value.empty())
              return "--alarm-command takes a program";
            program = value;
            return std::nullopt;
          }};
}

} // namespace tavelor
