/*
 * Runs loadOrMakeWebToken in fresh temporary directories and checks both the returned token or
 * error and what is left on disk. Each refusal case starts from a token file the function made
 * itself, then spoils one thing: its mode, its text, or the file behind the path. The comparison
 * function is checked separately, on fixed strings.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "helpers/temp_dir.h"
#include "web/web_token.h"

namespace tavelor {
namespace {

using testing::TempDir;

// Reads byte for byte, so the closing newline counts in comparisons; a file that cannot be opened
// gives an empty string.
std::string contentOf(const std::string &path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(WebToken, MadeOnceForTheOwnerOnlyAndKeptAcrossStarts) {
  TempDir dir;
  const std::string path = dir.file(kWebTokenFileName);
  const WebTokenResult first = loadOrMakeWebToken(dir.path());
  ASSERT_EQ(first.error, "");
  EXPECT_EQ(first.token.size(), 64u); // 256 bits
  EXPECT_EQ(first.token.find_first_not_of("0123456789abcdef"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(contentOf(path), first.token + "\n");
  EXPECT_EQ(loadOrMakeWebToken(dir.path()).token, first.token);

  TempDir other;
  EXPECT_NE(loadOrMakeWebToken(other.path()).token, first.token);
}

// A token others could read has leaked, and a file that is not one is not ours to replace.
TEST(WebToken, AFileOthersMayReadALinkOrNoTokenIsRefusedAndLeftAsItIs) {
  TempDir dir;
  const std::string path = dir.file(kWebTokenFileName);
  ASSERT_EQ(loadOrMakeWebToken(dir.path()).error, "");
  const std::string token = contentOf(path);
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  WebTokenResult read = loadOrMakeWebToken(dir.path());
  EXPECT_EQ(read.token, "");
  EXPECT_NE(read.error.find("others may read it"), std::string::npos) << read.error;
  EXPECT_EQ(contentOf(path), token);

  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  // Opening for writing empties the existing file but keeps its 0600 mode, so this refusal comes
  // from the text and not from the permissions.
  std::ofstream(path) << "short\n";
  read = loadOrMakeWebToken(dir.path());
  EXPECT_EQ(read.token, "");
  EXPECT_NE(read.error.find("holds no token"), std::string::npos) << read.error;
  EXPECT_EQ(read.error.find("short"), std::string::npos); // the file's text is never shown

  ASSERT_EQ(::unlink(path.c_str()), 0);
  // The link's target does not exist, so a plain create through the path would make it.
  ASSERT_EQ(::symlink(dir.file("elsewhere").c_str(), path.c_str()), 0);
  read = loadOrMakeWebToken(dir.path());
  EXPECT_EQ(read.token, "");
  EXPECT_FALSE(read.error.empty());
  EXPECT_NE(::access(dir.file("elsewhere").c_str(), F_OK), 0); // nothing made through the link
}

TEST(WebToken, TokensCompareWhole) {
  const std::string token(64, 'a');
  EXPECT_TRUE(tokensEqual(token, token));
  EXPECT_FALSE(tokensEqual(std::string(63, 'a'), token));
  EXPECT_FALSE(tokensEqual(token + "a", token));
  EXPECT_FALSE(tokensEqual(std::string(63, 'a') + "b", token));
  EXPECT_FALSE(tokensEqual("", token));
}

} // namespace
} // namespace tavelor
