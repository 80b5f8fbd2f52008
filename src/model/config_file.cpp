/*
 * Moves the controller's records to and from one fixed-size image in the start-up directory. A
 * file that is found is first gathered whole in a local buffer, and the working method, live
 * settings and port are then derived from the image. Saving folds the working copies back into the
 * image and hands its bytes to writeConfigImage. Both directions correct the table's indexes
 * before using them as subscripts.
 */
#include "model/config_file.h"

#include "model/config_image_io.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelor {
namespace {

using ImageBytes = std::array<std::uint8_t, kConfigImageSize>;

ConfigResult failure(const std::string &path, int error, std::string reason) {
  return ConfigResult{error, path, std::move(reason)};
}

// Keeps the system's own words beside the number, so that errors sharing one number, such as
// EACCES and EROFS under 5, can still be told apart.
ConfigResult systemFailure(const std::string &path, int systemError, FileAccess access) {
  return failure(path, configErrorNumber(systemError, access), std::strerror(systemError));
}

// Bytes from a file are taken as they stand, except that the two indexes must name slots of
// the table: everything after the load indexes the slots with them.
void bringIndexesIntoRange(MethodTable &table) {
  constexpr std::uint8_t kTopSlot = kMethodSlots - 1;
  // The order matters, because currentIndex is held against the corrected lastIndex: a stored pair
  // of 200 and 12 becomes 9 and 9.
  if (table.lastIndex > kTopSlot)
    table.lastIndex = kTopSlot;
  if (table.currentIndex > table.lastIndex)
    table.currentIndex = table.lastIndex;
}

} // namespace

std::string captureStartupDirectory() {
  std::vector<char> buffer(256);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr)
      return std::string(buffer.data());
    // ERANGE alone means that the buffer is too small; a larger one would not cure other errors,
    // so the relative directory ends the loop.
    if (errno != ERANGE)
      return ".";
    buffer.resize(buffer.size() * 2);
  }
}

std::string configPath(const std::string &startupDirectory) {
  if (startupDirectory.empty())
    return kConfigFileName;
  if (startupDirectory.back() == '/')
    return startupDirectory + kConfigFileName;
  return startupDirectory + "/" + kConfigFileName;
}

LoadOutcome loadConfig(const std::string &startupDirectory, ControllerRecords &records,
                       std::uint16_t &portAddress) {
  LoadOutcome outcome;
  const std::string path = configPath(startupDirectory);
  outcome.result.path = path;

  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) {
    buildDefaults(records);
    return outcome;
  }
  outcome.found = true;

  // Read-only, so that a write-protected file loads; non-blocking, so that a pipe of that
  // name cannot hang the start (it reads as a short file).
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    outcome.result = systemFailure(path, errno, FileAccess::kRead);
    return outcome;
  }

  ImageBytes bytes{};
  std::size_t got = 0;
  int readError = 0;
  // One read may deliver fewer bytes than asked for, so reading goes on until the image is full,
  // the file ends or an error comes.
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      readError = errno;
      break;
    }
    if (n == 0)
      break;
    got += static_cast<std::size_t>(n);
  }
  const int closeResult = ::close(fd);
  // Saved at once, since later calls may change errno; it has a meaning only when closeResult is
  // not 0.
  const int closeError = errno;

  if (readError != 0) {
    outcome.result = systemFailure(path, readError, FileAccess::kRead);
    return outcome;
  }
  // A file of 6000 bytes stops here with error 100; in a longer file the bytes after the image are
  // not looked at.
  if (got < bytes.size()) {
    outcome.result = failure(path, 100,
                             "the file holds only " + std::to_string(got) + " of " +
                                 std::to_string(bytes.size()) + " bytes");
    return outcome;
  }
  if (closeResult != 0) {
    outcome.result = systemFailure(path, closeError, FileAccess::kRead);
    return outcome;
  }

  // No error return follows, so a failed load cannot leave the records half filled.
  std::memcpy(&records.image, bytes.data(), bytes.size());
  MethodTable &table = records.image.table;
  bringIndexesIntoRange(table);
  records.workingMethod = table.methods[table.currentIndex];
  records.liveSettings = records.image.settings;
  portAddress = records.liveSettings.port.get();
  return outcome;
}

ConfigResult saveConfig(const std::string &startupDirectory, ControllerRecords &records,
                        const FileOps &ops) {
  MethodTable &table = records.image.table;
  bringIndexesIntoRange(table);
  // The records change before the write, so they keep the stored method and settings even when
  // writing fails.
  table.methods[table.currentIndex] = records.workingMethod;
  records.image.settings = records.liveSettings;

  return writeConfigImage(configPath(startupDirectory), imageBytes(records.image), ops);
}

} // namespace tavelor
