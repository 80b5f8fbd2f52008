/*
 * Builds and reads the hash links between record lines. A RecordChain starts from the hash of the
 * file's name, or is moved on by resume when the file already has lines; append then closes each
 * new line with the current prev and hashes the result for the next one. chainedPrev takes the
 * same closing apart by position, without parsing the JSON.
 */
#include "model/record_chain.h"

#include "model/run_names.h"
#include "model/sha256.h"

namespace tavelor {
namespace {

constexpr std::size_t kHexDigits = 64;

std::string prevOpening() {
  return ",\"" + std::string(recordFieldName(RecordField::kPrev)) + "\":\"";
}

bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

} // namespace

std::string_view recordBaseName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string chainStartPrev(std::string_view fileName) { return sha256Hex(fileName); }

std::optional<std::string_view> chainedPrev(std::string_view line) {
  static const std::string opening = prevOpening();
  // The opening is 9 characters, so the tail is 9 + 64 + 2 = 75 and the shortest line accepted has
  // 76, its '{' included.
  const std::size_t tail = opening.size() + kHexDigits + 2; // the closing quote and brace
  if (line.size() < tail + 1 || line.front() != '{' || line.substr(line.size() - 2) != "\"}")
    return std::nullopt;
  const std::size_t at = line.size() - tail;
  if (line.substr(at, opening.size()) != opening)
    return std::nullopt;
  const std::string_view hex = line.substr(at + opening.size(), kHexDigits);
  for (const char c : hex)
    if (!isLowerHex(c))
      return std::nullopt;
  return hex;
}

std::string sealMessage(std::string_view fileName, std::uint64_t line, std::string_view prev) {
  // Lines of their own, so that no name and number run into each other.
  std::string message = "run record seal\n";
  message += fileName;
  message += '\n';
  message += std::to_string(line);
  message += '\n';
  message += prev;
  message += '\n';
  return message;
}

RecordChain::RecordChain(std::string_view fileName) : prev_(chainStartPrev(fileName)) {}

void RecordChain::resume(std::uint64_t lines, std::string_view lastLine) {
  lines_ = lines;
  if (lines > 0)
    prev_ = sha256Hex(lastLine);
}

void RecordChain::append(std::string &out, std::string_view line) {
  static const std::string opening = prevOpening();
  const std::size_t start = out.size();
  // The last character is dropped unchecked, so `line` must end in its closing brace.
  out.append(line.substr(0, line.size() - 1)); // the object stays open for its prev
  out += opening;
  out += prev_;
  out += "\"}";
  // Hashes from `start`, since `out` may already hold other lines, and before the line feed is
  // added, which the chain leaves out.
  prev_ = sha256Hex(std::string_view(out).substr(start));
  out.push_back('\n');
  ++lines_;
}

} // namespace tavelor
