// A configuration file of any bytes and any length, loaded as at start-up and then taken
// through everything the start-up does with it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "model/config_file.h"
#include "startup_sequence.h"

namespace {

void writeFile(const std::string &path, const std::uint8_t *data, std::size_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    std::abort();
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0)
      std::abort();
    done += static_cast<std::size_t>(n);
  }
  close(fd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace tavelor;
  const std::string &dir = fuzz::fuzzDirectory();
  writeFile(configPath(dir), data, size);

  ControllerRecords records{};
  std::uint16_t portAddress = kDefaultPort;
  const LoadOutcome loaded = loadConfig(dir, records, portAddress);
  if (size < kConfigImageSize) {
    // A short file ends the program at start-up, with nothing taken from it.
    if (loaded.result.error != 100 || portAddress != kDefaultPort)
      std::abort();
    return 0;
  }
  if (!loaded.result.ok() || !loaded.found)
    std::abort();
  fuzz::runStartup(dir);
  return 0;
}
