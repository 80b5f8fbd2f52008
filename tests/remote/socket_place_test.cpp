#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "helpers/temp_dir.h"
#include "model/sha256.h"
#include "remote/socket_place.h"

namespace tavelor {
namespace {

using testing::TempDir;

TEST(Sha256, KnownDigests) {
  const std::pair<std::string, const char *> cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 56 bytes: the length no longer fits the first tail block.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto &[text, digest] : cases)
    EXPECT_EQ(sha256Hex(text), digest) << text.size();
}

TEST(SocketPlace, NamedAfterTheFoldersRealPathInTheRuntimeFolder) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_EQ(::mkdir(dir.file("station").c_str(), 0755), 0);
  ASSERT_EQ(::symlink(dir.file("station").c_str(), dir.file("link").c_str()), 0);

  const auto direct = socketPlaceFor(dir.file("station"), "/run/user/1000", 1000);
  ASSERT_TRUE(direct.place) << direct.error;
  char *real = ::realpath(dir.file("station").c_str(), nullptr);
  const std::string expected = "/run/user/1000/tavelor/" + sha256Hex(real).substr(0, 16) + ".sock";
  std::free(real);
  EXPECT_EQ(direct.place->path, expected);
  EXPECT_EQ(direct.place->directory, "/run/user/1000/tavelor");

  // The name is the first 16 digits of the real path's SHA-256, as every release has named it:
  // a tavelor-ctl of another release must find the same socket.
  EXPECT_EQ(socketPlaceFor("/", "/run/user/1000", 1000).place->path,
            "/run/user/1000/tavelor/8a5edab282632443.sock");

  // The same folder by another name reaches the same program.
  EXPECT_EQ(socketPlaceFor(dir.file("link"), "/run/user/1000", 1000).place->path, expected);
  EXPECT_EQ(socketPlaceFor(dir.file("station") + "/.", "/run/user/1000", 1000).place->path,
            expected);

  // Without the variable (or with a relative one): the user's own folder under /tmp.
  for (const char *unset : {static_cast<const char *>(nullptr), "", "relative/dir"})
    EXPECT_EQ(socketPlaceFor(dir.file("station"), unset, 1000).place->directory,
              "/tmp/tavelor-1000");

  const auto missing = socketPlaceFor(dir.file("gone"), "/run/user/1000", 1000);
  EXPECT_FALSE(missing.place);
  EXPECT_NE(missing.error.find("gone"), std::string::npos);
  EXPECT_FALSE(socketPlaceFor(dir.path(), ("/" + std::string(120, 'x')).c_str(), 1000).place);
}

TEST(SocketPlace, TheSocketsFolderIsMadePrivateAndAnyOtherIsRefused) {
  TempDir dir;
  const uid_t me = ::geteuid();
  const std::string made = dir.file("tavelor");
  EXPECT_EQ(prepareSocketDirectory(made, me), "");
  struct stat st {};
  ASSERT_EQ(::lstat(made.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(prepareSocketDirectory(made, me), ""); // already there, as it should be

  ASSERT_EQ(::chmod(made.c_str(), 0750), 0);
  EXPECT_NE(prepareSocketDirectory(made, me).find("mode"), std::string::npos);
  ASSERT_EQ(::chmod(made.c_str(), 0700), 0);
  EXPECT_NE(prepareSocketDirectory(made, me + 1).find("another user"), std::string::npos);

  ASSERT_EQ(::symlink(made.c_str(), dir.file("link").c_str()), 0);
  EXPECT_NE(prepareSocketDirectory(dir.file("link"), me).find("not a folder"), std::string::npos);
  EXPECT_NE(prepareSocketDirectory(dir.file("missing/tavelor"), me), "");
}

} // namespace
} // namespace tavelor
