/*
 * Asks the system for the account, the host and the zone's offset at a given instant, with a
 * fallback where one cannot be had.
 */
#include "station/process_context.h"

#include <unistd.h>

#include <ctime>

#include "model/origin_names.h"

namespace tavelor {

namespace {

std::string userName() {
  const uid_t uid = geteuid();
  return accountName(uid).value_or(std::to_string(uid));
}

std::string hostName() {
  char name[256] = {};
  // The last byte of the zeroed buffer is held back, so even a name cut short ends in a null.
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
