// The record's keys: a private key that others may read, or that holds no Ed25519 key, is
// refused with why; a new pair is made with the private key for its owner alone.
#include "model/seal_key.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "helpers/temp_dir.h"

namespace tavelor {
namespace {

mode_t modeOf(const std::string &path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

std::string readAll(const std::string &path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SealKey, APairIsMadeWithThePrivateKeyForItsOwnerAloneAndNeverOverAnother) {
  testing::TempDir dir;
  const std::string priv = dir.file("k.pem"), pub = dir.file("k.pub.pem");
  const mode_t oldMask = ::umask(0);
  const std::optional<std::string> made = generateSealKeys(priv, pub);
  ::umask(oldMask);
  ASSERT_EQ(made, std::nullopt);
  EXPECT_EQ(modeOf(priv), 0600u);
  EXPECT_EQ(modeOf(pub), 0644u);

  const SealKeyLoad load = loadSealKey(priv);
  ASSERT_TRUE(load.key) << load.problem;
  const std::optional<SealPublicKey> checker = SealPublicKey::fromPem(readAll(pub));
  ASSERT_TRUE(checker);
  const std::string signature = load.key->signHex("line");
  EXPECT_EQ(signature.size(), kSealSignatureHexDigits);
  EXPECT_TRUE(checker->verifiesHex("line", signature));
  EXPECT_FALSE(checker->verifiesHex("lime", signature));
  EXPECT_EQ(load.key->publicKeyPem(), readAll(pub));

  // Neither file is replaced, and a pair half made leaves nothing.
  const std::string before = readAll(priv);
  EXPECT_NE(generateSealKeys(priv, dir.file("new.pub.pem")), std::nullopt);
  EXPECT_EQ(readAll(priv), before);
  const std::optional<std::string> refused = generateSealKeys(dir.file("new.pem"), pub);
  ASSERT_NE(refused, std::nullopt);
  EXPECT_EQ(*refused, pub + ": File exists");
  EXPECT_FALSE(std::ifstream(dir.file("new.pem")).good());
}

TEST(SealKey, AKeyFileOpenToOthersOrWithoutAKeyIsRefusedWithWhy) {
  testing::TempDir dir;
  const std::string priv = dir.file("k.pem"), pub = dir.file("k.pub.pem");
  ASSERT_EQ(generateSealKeys(priv, pub), std::nullopt);
  const std::string pem = readAll(priv);
  const auto file = [&](const std::string &name, const std::string &text, mode_t mode) {
    const std::string path = dir.file(name);
    std::ofstream(path) << text;
    ::chmod(path.c_str(), mode);
    return path;
  };
  struct Case {
    std::string path;
    std::string problem; // empty: taken
  };
  const Case cases[] = {
      {priv, ""},
      {file("owner-read.pem", pem, 0400), ""},
      {file("group.pem", pem, 0640), "is open to others (mode 0640); it must be 0600 or stricter"},
      {file("world.pem", pem, 0604), "is open to others (mode 0604); it must be 0600 or stricter"},
      {file("public.pem", readAll(pub), 0600), "holds no unencrypted Ed25519 private key in PEM"},
      {file("garbage.pem", "-----BEGIN PRIVATE KEY-----\nAAAA\n", 0600),
       "holds no unencrypted Ed25519 private key in PEM"},
      {dir.file("missing.pem"), "cannot be read: No such file or directory"},
      {dir.path(), "is not a regular file"},
  };
  for (const Case &c : cases) {
    const SealKeyLoad load = loadSealKey(c.path);
    EXPECT_EQ(load.problem, c.problem) << c.path;
    EXPECT_EQ(load.key != nullptr, c.problem.empty()) << c.path;
  }
  // Another user's key, 0600 or not, is not this program's: only root can make one here.
  if (::geteuid() == 0) {
    const std::string theirs = file("theirs.pem", pem, 0600);
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    EXPECT_EQ(loadSealKey(theirs).problem,
              "is owned by another user (uid 65534); it must be this program's user's");
  }
}

} // namespace
} // namespace tavelor
