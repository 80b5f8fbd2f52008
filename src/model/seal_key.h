#pragma once
// The Ed25519 keys that seal a run record, through OpenSSL's libcrypto: the private key the
// program signs with, read from a PEM file only the program's user may read, the public key
// a reader checks with, and a new pair.  A seal proves only that whoever could read the
// private key wrote it.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct evp_pkey_st;

namespace tavelor {

inline constexpr std::size_t kSealSignatureHexDigits = 128; // 64 bytes

class SealKey {
public:
  // Takes over `key`, an Ed25519 private key.
  explicit SealKey(evp_pkey_st *key) : key_(key) {}
  ~SealKey();
  SealKey(const SealKey &) = delete;
  SealKey &operator=(const SealKey &) = delete;

  // The lower-case hex Ed25519 signature of `message`.
  std::string signHex(std::string_view message) const;
  // The public half, as a PEM text.
  std::string publicKeyPem() const;

private:
  evp_pkey_st *key_;
};

struct SealKeyLoad {
  std::shared_ptr<const SealKey> key; // null: `problem` says why
  std::string problem; // "is open to others (mode 0644); it must be 0600 or stricter"
};

// Reads the private key at `path`: a regular file owned by this process's user, with no
// right for the group or others, holding an unencrypted Ed25519 private key in PEM.
SealKeyLoad loadSealKey(const std::string &path);

class SealPublicKey {
public:
  // Takes over `key`, an Ed25519 public key.
  explicit SealPublicKey(evp_pkey_st *key) : key_(key) {}
  ~SealPublicKey();
  SealPublicKey(SealPublicKey &&other) noexcept;
  SealPublicKey &operator=(SealPublicKey &&) = delete;
  SealPublicKey(const SealPublicKey &) = delete;
  SealPublicKey &operator=(const SealPublicKey &) = delete;

  // An Ed25519 public key in PEM, or nothing.
  static std::optional<SealPublicKey> fromPem(std::string_view pem);
  bool verifiesHex(std::string_view message, std::string_view signatureHex) const;

private:
  evp_pkey_st *key_;
};

// Makes a new pair: the private key at `privatePath` with mode 0600, the public one at
// `publicPath`; neither file may exist yet.  Nothing, or what went wrong (and no file is left).
std::optional<std::string> generateSealKeys(const std::string &privatePath,
                                            const std::string &publicPath);

} // namespace tavelor
