#include "remote/line_reader.h"

namespace tavelor {

LineReader::Result LineReader::next(std::string &line) {
  const std::size_t end = buffer_.find('\n', start_ + scanned_);
  if (end == std::string::npos) {
    scanned_ = buffer_.size() - start_;
    if (scanned_ > kMaxLine + 1) // room for the "\r" of a line of kMaxLine bytes
      return Result::TooLong;
    // Consumed lines are dropped only now and then, so a burst of short lines costs no copies.
    if (start_ > 0 && start_ >= buffer_.size() / 2) {
      buffer_.erase(0, start_);
      start_ = 0;
    }
    return Result::None;
  }
  std::size_t length = end - start_;
  if (length > 0 && buffer_[end - 1] == '\r')
    --length;
  if (length > kMaxLine)
    return Result::TooLong;
  line.assign(buffer_, start_, length);
  start_ = end + 1;
  scanned_ = 0;
  return Result::Line;
}

} // namespace tavelor
