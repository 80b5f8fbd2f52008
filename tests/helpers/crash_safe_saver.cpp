// Writes the configuration file in the given start-up directory over and over, alternating
// the new and the old records, until it is killed.  It writes one byte to its standard output
// once the first save (the new records) is in place; a failed save ends it with the error
// number.
#include <unistd.h>

#include <cstdio>

#include "crash_safe_images.h"
#include "model/config_file.h"

int main(int argc, char **argv) {
  using namespace tavelor;
  if (argc != 2) {
    std::fprintf(stderr, "usage: crash_safe_saver STARTUP_DIRECTORY\n");
    return 2;
  }
  const ControllerRecords images[2] = {testing::crashSafeRecords(true),
                                       testing::crashSafeRecords(false)};
  for (unsigned long n = 0;; ++n) {
    ControllerRecords records = images[n % 2];
    const ConfigResult result = saveConfig(argv[1], records);
    if (!result.ok()) {
      std::fprintf(stderr, "crash_safe_saver: %s: %s\n", result.path.c_str(),
                   result.reason.c_str());
      return result.error;
    }
    if (n == 0 && write(STDOUT_FILENO, "s", 1) != 1)
      return 1;
  }
}
