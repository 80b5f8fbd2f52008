#pragma once
// tavelor-ctl's commands of the dialogs (insert, delete, calibration, interface, working-data)
// and of the settings' menu items (rotation, direction, mode).
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "ctl_command.h"

namespace tavelor {

// The request for `words` (the command and its operands), or nothing when the command is none
// of these.
std::optional<CtlParse> parseSettingCommand(const std::vector<std::string> &words,
                                            const CtlRequest &options);

// Prints such a command's result as text; the exit code, or nothing for a command this part
// does not print.  A calibration text the program did not take is a refusal.
std::optional<int> printSettingResult(const CtlRequest &request, const nlohmann::json &result,
                                      std::ostream &out, std::ostream &err);

} // namespace tavelor
