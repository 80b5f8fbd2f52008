/*
 * Opens the file once, then checks its type, owner and mode and reads it through that one
 * descriptor, so the file checked is the file read. After a successful open, each path reaches the
 * one close before returning. The first line alone is used.
 */
#include "remote/mqtt_credentials.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tavelor {

MqttCredentialsResult readMqttCredentials(const std::string &path) {
  // With O_NONBLOCK, opening a FIFO that has no writer returns at once, so the type check below
  // gets to refuse it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0)
    return {std::nullopt, path + ": " + std::strerror(errno)};
  struct stat st {};
  std::string text;
  std::string error;
  if (::fstat(fd, &st) != 0) {
    error = path + ": " + std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    error = path + ": not a regular file";
  } else if (st.st_uid != ::geteuid()) {
    error = path + ": owned by another user";
  } else if ((st.st_mode & 077) != 0) {
    error = path + ": group or others may use it; make it readable by its owner only (chmod 600)";
  } else {
    char buffer[4096];
    ssize_t got = 0;
    while (text.size() < 4096 && (got = ::read(fd, buffer, sizeof buffer)) > 0)
      text.append(buffer, static_cast<std::size_t>(got));
    if (got < 0)
      error = path + ": " + std::strerror(errno);
  }
  ::close(fd);
  if (!error.empty())
    return {std::nullopt, error};

  text = text.substr(0, text.find('\n'));
  if (!text.empty() && text.back() == '\r')
    text.pop_back();
  // The first colon splits: "lab:a:b" gives user "lab" and password "a:b". An empty password
  // passes, an empty user name does not.
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0)
    return {std::nullopt, path + ": the first line is not username:password"};
  return {MqttCredentials{text.substr(0, colon), text.substr(colon + 1)}, {}};
}

} // namespace tavelor
