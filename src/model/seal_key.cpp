/*
 * Makes, loads and uses Ed25519 key pairs through OpenSSL. A new pair is written as two PEM files;
 * the private one is later read back after checks on its owner and mode, and signs messages as hex
 * text, which the public half verifies. Key objects own their OpenSSL handle and free it once,
 * while BIOs and digest contexts live in smart pointers so that early returns release them.
 * Failures come back as a problem text, an empty string, an empty optional or false, so callers
 * must test the result.
 */
#include "model/seal_key.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace tavelor {
namespace {

// A PEM key is a few hundred bytes; a far larger file is no key.
constexpr std::size_t kMaxKeyBytes = 64 * 1024;

struct BioFree {
  void operator()(BIO *bio) const { BIO_free(bio); }
};
using Bio = std::unique_ptr<BIO, BioFree>;
struct ContextFree {
  void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, ContextFree>;

// Never asks for a passphrase on the terminal: an encrypted key is refused instead.
int noPassphrase(char *, int, int, void *) { return -1; }

// High half first: the byte 0xA7 becomes "a7".
std::string hexOf(const unsigned char *bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    hex.push_back(kDigits[bytes[i] >> 4]);
    hex.push_back(kDigits[bytes[i] & 0x0F]);
  }
  return hex;
}

// Upper-case digits give -1 too, so only the lower-case form that hexOf writes is accepted.
int hexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

// The data pointer leads into the BIO's own memory, so the text is copied out before the BIO is
// freed.
std::string bioText(BIO *bio) {
  char *data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

// Null counts as no, so the result of a failed parse can be passed straight in.
bool isEd25519(const EVP_PKEY *key) { return key && EVP_PKEY_id(key) == EVP_PKEY_ED25519; }

// Reads all of `fd`, at most kMaxKeyBytes + 1; false on a read error (errno kept).
bool readAll(int fd, std::vector<char> &bytes) {
  // One byte over the limit lets the caller tell a file of exactly 65536 bytes from a longer one
  // without reading the rest.
  bytes.resize(kMaxKeyBytes + 1);
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return false;
    if (n == 0)
      break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return true;
}

// The mask drops the file type bits: a regular file's 0100644 reads "0644".
std::string modeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Writes `text` to a new file at `path` with `mode`; nothing, or what went wrong.
std::optional<std::string> writeNewFile(const std::string &path, const std::string &text,
                                        mode_t mode) {
  // O_EXCL fails if anything has this name, even a symbolic link, so the unlink further down
  // removes only a file that this call created.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
  if (fd < 0)
    return path + ": " + std::strerror(errno);
  std::string problem;
  // The mode as asked for, whatever the umask leaves of it (a private key readable by its
  // owner alone, and by nobody else even for a moment).
  if (mode == 0600 && ::fchmod(fd, mode) != 0)
    problem = std::strerror(errno);
  // write may take only part of the text, so the loop goes on from `done`; a write of 0 bytes is
  // reported as a full disk instead of being tried for ever.
  for (std::size_t done = 0; problem.empty() && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      problem = std::strerror(n < 0 ? errno : ENOSPC);
    else
      done += static_cast<std::size_t>(n);
  }
  // Success is reported only after the data has been flushed; an error from close is kept only if
  // nothing failed earlier.
  if (problem.empty() && ::fsync(fd) != 0)
    problem = std::strerror(errno);
  if (::close(fd) != 0 && problem.empty())
    problem = std::strerror(errno);
  if (problem.empty())
    return std::nullopt;
  ::unlink(path.c_str());
  return path + ": " + problem;
}

} // namespace

SealKey::~SealKey() { EVP_PKEY_free(key_); }

// Gives an empty string on any failure. `size` goes in as the buffer's room and comes out as the
// signature's length, which must be the full 64 bytes.
std::string SealKey::signHex(std::string_view message) const {
  DigestContext context(EVP_MD_CTX_new());
  unsigned char signature[64];
  std::size_t size = sizeof signature;
  // Ed25519 signs the message itself, with no digest of its own chosen.
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_) != 1 ||
      EVP_DigestSign(context.get(), signature, &size,
                     reinterpret_cast<const unsigned char *>(message.data()),
                     message.size()) != 1 ||
      size != sizeof signature)
    return {};
  return hexOf(signature, size);
}

std::string SealKey::publicKeyPem() const {
  const Bio bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_PUBKEY(bio.get(), key_) != 1)
    return {};
  return bioText(bio.get());
}

// The checks form one chain in which the first failure sets the problem and skips the rest, so the
// descriptor is closed in one place and nothing is read from a file that was turned down.
SealKeyLoad loadSealKey(const std::string &path) {
  SealKeyLoad load;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    load.problem = std::string("cannot be read: ") + std::strerror(errno);
    return load;
  }
  // The file as opened, so that what is checked is what is read.
  struct stat st {};
  std::vector<char> bytes;
  if (::fstat(fd, &st) != 0) {
    load.problem = std::string("cannot be read: ") + std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    load.problem = "is not a regular file";
  } else if (st.st_uid != ::geteuid()) {
    load.problem = "is owned by another user (uid " + std::to_string(st.st_uid) +
                   "); it must be this program's user's";
  } else if ((st.st_mode & 077) != 0) {
    // Any bit for group or others is enough: 0640 & 077 leaves 040 and is refused, while 0600 and
    // 0400 leave 0.
    load.problem =
        "is open to others (mode " + modeText(st.st_mode) + "); it must be 0600 or stricter";
  } else if (!readAll(fd, bytes)) {
    load.problem = std::string("cannot be read: ") + std::strerror(errno);
  }
  ::close(fd);
  if (!load.problem.empty())
    return load;
  EVP_PKEY *key = nullptr;
  // An overlong file skips the parse and leaves the key null; the limit also keeps the size within
  // an int.
  if (bytes.size() <= kMaxKeyBytes) {
    const Bio bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    if (bio)
      key = PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassphrase, nullptr);
  }
  // Wipes the key's text from memory before the buffer is freed, whether or not it parsed.
  OPENSSL_cleanse(bytes.data(), bytes.size());
  // An overlong file, bad PEM, an encrypted key and a key of another type all end here with the
  // same problem.
  if (!isEd25519(key)) {
    EVP_PKEY_free(key);
    load.problem = "holds no unencrypted Ed25519 private key in PEM";
    return load;
  }
  // The SealKey owns the handle from here on, so it must not be freed separately.
  load.key = std::make_shared<const SealKey>(key);
  return load;
}

SealPublicKey::~SealPublicKey() { EVP_PKEY_free(key_); }

// Leaves the other object with null, which EVP_PKEY_free ignores, so the handle is freed once.
SealPublicKey::SealPublicKey(SealPublicKey &&other) noexcept
    : key_(std::exchange(other.key_, nullptr)) {}

std::optional<SealPublicKey> SealPublicKey::fromPem(std::string_view pem) {
  if (pem.size() > kMaxKeyBytes)
    return std::nullopt;
  const Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  EVP_PKEY *key = bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, noPassphrase, nullptr) : nullptr;
  if (!isEd25519(key)) {
    EVP_PKEY_free(key);
    return std::nullopt;
  }
  return SealPublicKey(key);
}

// The length is checked first, so the loop's indexes stay inside the 128 digits. Malformed hex
// gives false just as a wrong signature does.
bool SealPublicKey::verifiesHex(std::string_view message, std::string_view signatureHex) const {
  if (signatureHex.size() != kSealSignatureHexDigits)
    return false;
  unsigned char signature[kSealSignatureHexDigits / 2];
  for (std::size_t i = 0; i < sizeof signature; ++i) {
    const int high = hexDigit(signatureHex[2 * i]), low = hexDigit(signatureHex[2 * i + 1]);
    if (high < 0 || low < 0)
      return false;
    // For "a7" this is 10 << 4 | 7 = 167.
    signature[i] = static_cast<unsigned char>(high << 4 | low);
  }
  DigestContext context(EVP_MD_CTX_new());
  return context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key_) == 1 &&
         EVP_DigestVerify(context.get(), signature, sizeof signature,
                          reinterpret_cast<const unsigned char *>(message.data()),
                          message.size()) == 1;
}

std::optional<std::string> generateSealKeys(const std::string &privatePath,
                                            const std::string &publicPath) {
  EVP_PKEY *made = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  if (!made)
    return std::string("the key pair could not be made");
  // Owns `made` from here and frees it on each return below, though `made` is still used for the
  // export.
  const SealKey key(made);
  const Bio bio(BIO_new(BIO_s_mem()));
  // No cipher is given, so the PEM is unencrypted, as loadSealKey requires.
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), made, nullptr, nullptr, 0, nullptr, nullptr) != 1)
    return std::string("the private key could not be written out");
  std::string privatePem = bioText(bio.get());
  const std::string publicPem = key.publicKeyPem();
  std::optional<std::string> problem = writeNewFile(privatePath, privatePem, 0600);
  // Wiped before the result is looked at, so a failed write does not leave the text in memory
  // either.
  OPENSSL_cleanse(privatePem.data(), privatePem.size());
  if (problem)
    return problem;
  // Reached only when this call has created the private file, so the unlink cannot remove an older
  // key; it keeps a private key from being left without its public half.
  if ((problem = writeNewFile(publicPath, publicPem, 0644)))
    ::unlink(privatePath.c_str());
  return problem;
}

} // namespace tavelor
