#include "station/process_context.h"

#include <pwd.h>
#include <unistd.h>

#include <ctime>
#include <vector>

namespace tavelor {

namespace {

std::string userName() {
  const uid_t uid = geteuid();
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
  passwd entry{};
  passwd *found = nullptr;
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
    return found->pw_name;
  return std::to_string(uid);
}

std::string hostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0)
    return {};
  return name;
}

} // namespace

ProcessContext processContext(std::chrono::system_clock::time_point when) {
  ProcessContext context{userName(), hostName(), {}};
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  char offset[16] = {};
  if (localtime_r(&t, &local) && std::strftime(offset, sizeof offset, "%z", &local) > 0)
    context.utcOffset = offset;
  return context;
}

} // namespace tavelor
