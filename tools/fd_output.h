#pragma once
// Standard output as a stream that keeps the system's reason when a write fails: std::cout
// loses errno on the way (a full disk came out as "Input/output error", or as nothing).
#include <unistd.h>

#include <array>
#include <cerrno>
#include <streambuf>

namespace tavelor {

class FdOutputBuf : public std::streambuf {
public:
  explicit FdOutputBuf(int fd) : fd_(fd) { setp(buffer_.data(), buffer_.data() + buffer_.size()); }
  ~FdOutputBuf() override { sync(); }
  FdOutputBuf(const FdOutputBuf &) = delete;
  FdOutputBuf &operator=(const FdOutputBuf &) = delete;

  // The errno of the first write that failed; 0 while every write went through.
  int error() const { return error_; }

protected:
  int_type overflow(int_type c) override {
    if (!drain())
      return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return drain() ? 0 : -1; }

private:
  bool drain() {
    const char *at = pbase();
    while (at < pptr() && error_ == 0) {
      const ssize_t n = ::write(fd_, at, static_cast<std::size_t>(pptr() - at));
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        error_ = n < 0 ? errno : EIO;
      else
        at += n;
    }
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return error_ == 0;
  }

  int fd_;
  int error_ = 0;
  std::array<char, 8192> buffer_{};
};

} // namespace tavelor
