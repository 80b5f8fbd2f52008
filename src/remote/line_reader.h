#pragma once
// Cuts a byte stream into lines of at most kMaxLine bytes, for the one-request-a-line protocol.
#include <cstddef>
#include <string>
#include <string_view>

namespace tavelor {

class LineReader {
public:
  static constexpr std::size_t kMaxLine = 64 * 1024;

  enum class Result { None, Line, TooLong };

  void feed(std::string_view bytes) { buffer_.append(bytes); }
  // The next whole line, without its "\n" (nor a "\r" before it), into `line`. TooLong once a
  // line, whole or still arriving, holds more than kMaxLine bytes: the stream cannot go on.
  Result next(std::string &line);

private:
  std::string buffer_;
  std::size_t start_ = 0;   // where the next line begins
  std::size_t scanned_ = 0; // bytes from start_ already known to hold no "\n"
};

} // namespace tavelor
