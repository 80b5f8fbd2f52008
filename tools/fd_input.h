#pragma once
// Standard input as a stream that tells a failed read from the end of the input: std::cin
// takes a read error (stdin a folder, a broken device) for an empty end.  A failed read sets
// the stream's badbit, with errno kept for the report.
#include <unistd.h>

#include <array>
#include <cerrno>
#include <istream>
#include <streambuf>
#include <system_error>

namespace tavelor {

class FdInputBuf : public std::streambuf {
public:
  explicit FdInputBuf(int fd) : fd_(fd) {}

protected:
  int_type underflow() override {
    ssize_t n;
    do
      n = ::read(fd_, buffer_.data(), buffer_.size());
    while (n < 0 && errno == EINTR);
    if (n < 0) {
      const int error = errno;
      // The stream turns an exception from its buffer into badbit.
      errno = error;
      throw std::system_error(error, std::generic_category());
    }
    if (n == 0)
      return traits_type::eof();
    setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
    return traits_type::to_int_type(buffer_[0]);
  }

private:
  int fd_;
  std::array<char, 4096> buffer_{};
};

} // namespace tavelor
