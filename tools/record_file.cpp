/*
 * Reads regular files as streams over a descriptor that is opened and closed here. One way
 * collects the whole text and hands the reason back to the caller when the file cannot be opened;
 * the other passes events on as they are read and writes the reason to `err` itself.
 */
#include "record_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <istream>
#include <iterator>
#include <ostream>

#include "config_tool.h"
#include "fd_input.h"
#include "model/message_text.h"
#include "regular_input.h"

namespace tavelor {

int cannotRead(std::ostream &err, const std::string &path, const std::string &why) {
  err << "tavelor-record: cannot read " << messageText(path) << ": " << messageText(why) << '\n';
  return kToolBadInput;
}

bool readSmallFile(const std::string &path, std::string &text, std::string &why) {
  const RegularInput file = openRegularFile(path);
  if (file.fd < 0) {
    why = file.error;
    return false;
  }
  FdInputBuf buffer(file.fd);
  std::istream in(&buffer);
  text.assign(std::istreambuf_iterator<char>(in), {});
  const int readError = errno;
  ::close(file.fd);
  if (in.bad()) {
    why = std::strerror(readError != 0 ? readError : EIO);
    return false;
  }
  return true;
}

int readRecordFile(const std::string &path, std::ostream &err, const RecordEventSink &onEvent,
                   RecordReadCounts &counts, const std::function<void()> &onOpened) {
  const RegularInput file = openRegularFile(path);
  if (file.fd < 0)
    return cannotRead(err, path, file.error);
  // Calling an empty std::function throws, so the default is tested for first.
  if (onOpened)
    onOpened();
  FdInputBuf buffer(file.fd);
  std::istream in(&buffer);
  // The counts are stored before the stream's state is looked at, so after a read that fails
  // midway they still tell what `onEvent` was given.
  counts = readRecordEvents(in, path, err, onEvent);
  // Saved before close, which may overwrite it; if it is 0 on a bad stream, EIO stands in as the
  // reason.
  const int readError = errno;
  ::close(file.fd);
  if (in.bad())
    return cannotRead(err, path, std::strerror(readError != 0 ? readError : EIO));
  return kToolOk;
}

} // namespace tavelor
