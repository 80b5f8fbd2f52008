#pragma once
// tavelor-ctl's alarm commands: the alarms listed, one acknowledged, one turned on or off or
// given its limit.
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "ctl_command.h"

namespace tavelor {

// The request for `words` (the command and its operands), or nothing when the command is not
// `alarm`.
std::optional<CtlParse> parseAlarmCommand(const std::vector<std::string> &words,
                                          const CtlRequest &options);

// Prints the alarms as text; the exit code, or nothing for a command that is not `alarm`.
std::optional<int> printAlarmResult(const CtlRequest &request, const nlohmann::json &result,
                                    std::ostream &out);

// The status's line of active alarms ("alarms: card_lost, volume (acknowledged)"), when the
// status has the list.
void printActiveAlarms(const nlohmann::json &status, std::ostream &out);

} // namespace tavelor
