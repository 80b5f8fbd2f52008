/*
 * Keeps the page's token in a file and compares tokens. Loading opens the file first and, only
 * when it does not exist, draws random bytes, writes them as hex digits and returns the new token.
 * Each failure comes back as an empty token and a reason that begins with the path.
 */
#include "web/web_token.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tavelor {

namespace {

std::string hexOf(const unsigned char *bytes, std::size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < n; ++i) {
    // The high half of the byte comes first: 0xa3 gives "a3". 32 bytes give the 64 digits.
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

// Capital digits are refused, as hexOf writes small ones only.
bool isToken(std::string_view text) {
  return text.size() == kWebTokenDigits &&
         text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

WebTokenResult failed(const std::string &path, const std::string &why) {
  return {{}, path + ": " + why};
}

WebTokenResult readToken(const std::string &path, int fd) {
  // Tests the open descriptor and not the path, so the file tested is the one read. The caller
  // closes it.
  struct stat st {};
  if (::fstat(fd, &st) != 0)
    return failed(path, std::strerror(errno));
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
    return failed(path, "not a file of this user; the page stays off");
  // Any right of group or others refuses the file: 0640 & 077 is 040, while 0600 gives 0.
  if ((st.st_mode & 077) != 0)
    return failed(path, "others may read it; make it 0600 (chmod 600) and start again");
  // One byte more than the digits and a newline, so a longer file fills the buffer and then fails
  // isToken by its length.
  char buffer[kWebTokenDigits + 2];
  std::size_t got = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer + got, sizeof buffer - got);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return failed(path, std::strerror(errno));
    if (n == 0 || (got += static_cast<std::size_t>(n)) == sizeof buffer)
      break;
  }
  std::string_view text(buffer, got);
  if (!text.empty() && text.back() == '\n')
    text.remove_suffix(1);
  if (!isToken(text))
    return failed(path, "holds no token; remove it to have a new one made");
  return {std::string(text), {}};
}

} // namespace

WebTokenResult loadOrMakeWebToken(const std::string &folder) {
  // For "/" the folder part is left empty, or the path would begin with two slashes.
  const std::string path = (folder == "/" ? std::string() : folder) + "/" + kWebTokenFileName;
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    WebTokenResult read = readToken(path, fd);
    ::close(fd);
    return read;
  }
  // Only a missing file leads to a new token; a link or a denied open is reported.
  if (errno != ENOENT)
    return failed(path, std::strerror(errno));
  unsigned char bytes[kWebTokenDigits / 2];
  for (std::size_t got = 0; got < sizeof bytes;) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return failed(path, std::string("no random bytes: ") + std::strerror(errno));
    got += static_cast<std::size_t>(n);
  }
  const std::string token = hexOf(bytes, sizeof bytes);
  // O_EXCL: a file made meanwhile by another program is read, never overwritten.
  fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  // The second round finds the file and reads it.
  if (fd < 0 && errno == EEXIST)
    return loadOrMakeWebToken(folder);
  if (fd < 0)
    return failed(path, std::strerror(errno));
  const std::string line = token + "\n";
  const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
                       ::fsync(fd) == 0;
  // Saved now, because close and unlink may change errno.
  const int error = errno;
  ::close(fd);
  // A partly written file must go, or the next start would find it and refuse it as holding no
  // token.
  if (!written) {
    ::unlink(path.c_str());
    return failed(path, std::strerror(error));
  }
  return {token, {}};
}

bool tokensEqual(std::string_view given, std::string_view token) {
  if (given.size() != token.size())
    return false;
  unsigned char difference = 0;
  // Goes through all characters without stopping at the first difference, so the time does not
  // tell where it lies.
  for (std::size_t i = 0; i < token.size(); ++i)
    difference |= static_cast<unsigned char>(given[i] ^ token[i]);
  return difference == 0;
}

} // namespace tavelor
