// Outside text in a message line: valid UTF-8 as it is, everything a terminal would act on
// or could not show as \xHH.
#include <gtest/gtest.h>

#include "model/message_text.h"

namespace tavelor {
namespace {

TEST(MessageText, EscapesControlsAndBytesThatAreNotUtf8) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain/path name.ini\tx", "plain/path name.ini\tx"},
      {"L\xC3\xB6sung \xE2\x82\xAC \xF0\x9F\x98\x80",
       "L\xC3\xB6sung \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"\x1B]0;owned\x07", "\\x1B]0;owned\\x07"},
      {"a\nb\rc\x7F", "a\\x0Ab\\x0Dc\\x7F"},
      {"\xC2\x9B"
       "2J",
       "\\xC2\\x9B2J"},                             // U+009B, the 8-bit escape
      {"\xFF\xC3", "\\xFF\\xC3"},                   // not UTF-8, and a cut sequence
      {"\xC0\xAF", "\\xC0\\xAF"},                   // overlong "/"
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},          // a surrogate
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"}, // above U+10FFFF
      {std::string("a\0b", 3), "a\\x00b"},
  };
  for (const auto &[in, out] : cases)
    EXPECT_EQ(messageText(in), out) << in;
}

} // namespace
} // namespace tavelor
