#pragma once
// Who made the program do something, as the run record's `by` names it: the window's keyboard
// ("keyboard:<login>"), a control socket's client ("socket:<user>"), the broker ("mqtt"), the
// page ("web"), the run queue, an alarm, or the cycle itself.  An account without a name is
// named by its number: "socket:uid:1005".
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace tavelor {

inline constexpr std::string_view kMqttOrigin = "mqtt";
inline constexpr std::string_view kWebOrigin = "web";
inline constexpr std::string_view kQueueOrigin = "queue";
inline constexpr std::string_view kAlarmOrigin = "alarm";
inline constexpr std::string_view kCycleOrigin = "cycle";

// The account's login name; nothing when the user database has none for `uid`.
std::optional<std::string> accountName(uid_t uid);
// "<name>", or "uid:<n>" for an account without one.
std::string accountOrigin(uid_t uid);
std::string keyboardOrigin(uid_t uid); // "keyboard:" + accountOrigin(uid)
std::string socketOrigin(uid_t uid);   // "socket:" + accountOrigin(uid)

} // namespace tavelor
