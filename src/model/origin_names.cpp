#include "model/origin_names.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace tavelor {

std::optional<std::string> accountName(uid_t uid) {
  const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
  passwd entry{};
  passwd *found = nullptr;
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_name && *found->pw_name)
    return std::string(found->pw_name);
  return std::nullopt;
}

std::string accountOrigin(uid_t uid) {
  // The prefix keeps a number from passing for an account that is named by digits.
  return accountName(uid).value_or("uid:" + std::to_string(uid));
}

std::string keyboardOrigin(uid_t uid) { return "keyboard:" + accountOrigin(uid); }

std::string socketOrigin(uid_t uid) { return "socket:" + accountOrigin(uid); }

} // namespace tavelor
