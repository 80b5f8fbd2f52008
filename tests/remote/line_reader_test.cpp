/*
 * Feeds the reader bytes cut at awkward places and checks which lines come out and how the stream
 * ends. Both tests drain it through linesOf(), which also passes on the result that stopped it.
 */
#include <gtest/gtest.h>

#include "remote/line_reader.h"

namespace tavelor {
namespace {

// Reads until the result is something other than Line; `last` then tells None, nothing more for
// now, from TooLong.
std::vector<std::string> linesOf(LineReader &reader, LineReader::Result *last = nullptr) {
  std::vector<std::string> lines;
  std::string line;
  LineReader::Result r;
  while ((r = reader.next(line)) == LineReader::Result::Line)
    lines.push_back(line);
  if (last)
    *last = r;
  return lines;
}

TEST(LineReader, LinesArriveWholeHoweverTheBytesAreCut) {
  LineReader reader;
  reader.feed("{\"a\":");
  EXPECT_TRUE(linesOf(reader).empty());
  reader.feed("1}\r\n{\"b\"");
  EXPECT_EQ(linesOf(reader), std::vector<std::string>{"{\"a\":1}"});
  // The second newline in a row delivers an empty line rather than being skipped.
  reader.feed(":2}\n\n{\"c\":3}\n");
  EXPECT_EQ(linesOf(reader), (std::vector<std::string>{"{\"b\":2}", "", "{\"c\":3}"}));
}

TEST(LineReader, ALineOver64KiBEndsTheStreamWhetherWholeOrStillArriving) {
  const std::size_t max = LineReader::kMaxLine;
  LineReader fits;
  // The line ending does not count towards the limit.
  fits.feed(std::string(max, 'x') + "\r\n");
  LineReader::Result last;
  EXPECT_EQ(linesOf(fits, &last).at(0).size(), max);
  EXPECT_EQ(last, LineReader::Result::None);

  LineReader whole;
  whole.feed("ok\n" + std::string(max + 1, 'x') + "\n");
  EXPECT_EQ(linesOf(whole, &last), std::vector<std::string>{"ok"});
  EXPECT_EQ(last, LineReader::Result::TooLong);

  // Never waits for a newline that would come after more than the limit.
  LineReader arriving;
  // 65 times 1024 bytes and two more make 66562, with no newline among them.
  for (int i = 0; i < 65; ++i)
    arriving.feed(std::string(1024, 'y'));
  arriving.feed("yy");
  EXPECT_TRUE(linesOf(arriving, &last).empty());
  EXPECT_EQ(last, LineReader::Result::TooLong);
}

} // namespace
} // namespace tavelor
