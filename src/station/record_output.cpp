/*
 * Keeps the run record in a file whose appends are meant to go in whole or not at all. `size_`
 * ties the methods together: the constructor takes it from the file's end, append moves it on
 * after a complete write and cuts back to it after a partial one, and tail reads up to it. Call
 * tail before the first append, as it is to report what the file held earlier.
 */
#include "station/record_output.h"

#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelor {

FileRecordOutput::FileRecordOutput(int fd) : fd_(fd) {
  const off_t end = ::lseek(fd_, 0, SEEK_END);
  size_ = end < 0 ? 0 : end;
}

FileRecordOutput::~FileRecordOutput() {
  if (fd_ >= 0)
    ::close(fd_);
}

int FileRecordOutput::append(const char *data, std::size_t size) {
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = ::write(fd_, data + written, size - written);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      // errno is saved before the calls below can change it. A write that returns 0 sets no errno,
      // so it is reported as a full disk.
      const int error = n < 0 ? errno : ENOSPC;
      // Take a part written back, so that the file never holds half a line; the lines of a
      // later write then start where the last whole one ended.
      if (written > 0 && ::ftruncate(fd_, static_cast<off_t>(size_)) == 0)
        ::lseek(fd_, 0, SEEK_END);
      return error;
    }
    written += static_cast<std::size_t>(n);
  }
  // Reached only when the full size is written, so a failed append leaves the old end in force.
  size_ += static_cast<long long>(size);
  return 0;
}

int FileRecordOutput::sync() { return ::fdatasync(fd_) == 0 ? 0 : errno; }

RecordTail FileRecordOutput::tail() {
  RecordTail tail;
  std::string line;
  char buffer[64 * 1024];
  for (off_t at = 0; at < size_;) {
    const ssize_t n = ::pread(fd_, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break; // unreadable: the chain starts again, and a reader finds it broken here
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] != '\n') {
        line.push_back(buffer[i]);
        continue;
      }
      ++tail.lines;
      tail.lastLine.swap(line);
      line.clear();
    }
    at += n;
  }
  // Bytes after the last line feed count as a line: "a", a line feed and "b" give 2 lines, last
  // line "b" and endsInLineFeed false.
  if (!line.empty()) {
    ++tail.lines;
    tail.lastLine.swap(line);
    tail.endsInLineFeed = false;
  }
  return tail;
}

std::string recordFileName(std::chrono::system_clock::time_point start) {
  // Rounding down first keeps the name in the second the start lies in.
  const std::time_t seconds =
      std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(start));
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char name[40];
  std::strftime(name, sizeof name, "%Y%m%dT%H%M%SZ", &utc);
  return std::string(name) + ".jsonl";
}

OpenedRecord createRecordFile(const std::string &folder,
                              std::chrono::system_clock::time_point start) {
  const std::string dir = (folder == "/" ? std::string() : folder) + "/" + kRecordFolderName;
  OpenedRecord opened;
  if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
    opened.path = dir;
    opened.error = errno;
    return opened;
  }
  std::string name = recordFileName(start);
  // The 6 characters cut off are ".jsonl", so that a number can go before the extension.
  const std::string stem = name.substr(0, name.size() - 6);
  for (int n = 1; n <= 100; ++n) {
    opened.path = dir + "/" + (n == 1 ? name : stem + "-" + std::to_string(n) + ".jsonl");
    // O_EXCL makes an existing name fail with EEXIST, which leads to the next number, up to -100;
    // another error ends the search. Write access is enough here because a new file has nothing
    // for tail to read.
    opened.fd =
        ::open(opened.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0666);
    if (opened.fd >= 0) {
      opened.error = 0;
      return opened;
    }
    opened.error = errno;
    if (opened.error != EEXIST)
      break;
  }
  return opened;
}

} // namespace tavelor
