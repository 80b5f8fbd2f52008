#pragma once
// The run record's chain: every line of a record file ends in "prev", the lower-case hex
// SHA-256 of the line before it as the file holds it (its bytes without the line feed).  The
// first line's prev is the SHA-256 of the file's name: its base name as it stands in
// records/, "20261223T183122Z.jsonl", without the folder.  A changed, removed or inserted
// line then breaks the chain at its place, and a renamed file breaks it at its first line.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavelor {

// The part of `path` after its last '/'.
std::string_view recordBaseName(std::string_view path);

// The prev of a file's first line.
std::string chainStartPrev(std::string_view fileName);

// Whether `line` closes with a prev: ,"prev":"<64 lower-case hex digits>"} ; the prev if so.
std::optional<std::string_view> chainedPrev(std::string_view line);

// What a seal signs: the file's name, the seal line's own number (from 1) and its prev, which
// stands for every line before it.
std::string sealMessage(std::string_view fileName, std::uint64_t line, std::string_view prev);

// The writer's end of the chain: what the next line's prev is and how many lines the file
// holds.
class RecordChain {
public:
  explicit RecordChain(std::string_view fileName);
  // Goes on after the file's `lines` lines, the last of them `lastLine`.
  void resume(std::uint64_t lines, std::string_view lastLine);
  // Appends `line` (a JSON object, without its line feed) closed by its prev, and the line feed.
  void append(std::string &out, std::string_view line);
  const std::string &prev() const { return prev_; }
  std::uint64_t lines() const { return lines_; }

private:
  std::string prev_;
  std::uint64_t lines_ = 0;
};

} // namespace tavelor
