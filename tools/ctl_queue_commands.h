#pragma once
// tavelor-ctl's run queue commands: `queue` shows it; `queue add`, `remove`, `clear`, `start`,
// `pause`, `resume` and `skip` change it.
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "ctl_command.h"

namespace tavelor {

// The request for `words`, or nothing when they are not a queue command.
std::optional<CtlParse> parseQueueCommand(const std::vector<std::string> &words,
                                          const CtlRequest &options);
// The queue as text, for a queue command; nothing for any other command.
std::optional<int> printQueueResult(const CtlRequest &request, const nlohmann::json &result,
                                    std::ostream &out);

} // namespace tavelor
