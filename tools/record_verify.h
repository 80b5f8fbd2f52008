#pragma once
// Whether a run record is as its program wrote it: every line's prev is the hash of the line
// before it (the first line's, of the file's base name), and with the public key every seal's
// signature holds for the chain up to it.  The first line that breaks the chain is found with
// why; the lines after the last seal are told as unsealed, since only a seal shows that a
// chain was not written anew from a changed line on.
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace tavelor {

class SealPublicKey;

struct RecordVerification {
  bool read = false;     // the file was read to its end
  std::string readError; // why not
  long long lines = 0;   // read, up to the first break

  bool chainOk = false;
  long long brokenLine = 0; // the first line that is not as written; 0: none
  std::string brokenWhy;    // "line 3 was inserted: line 4 follows line 2"

  bool keyGiven = false;
  bool keyUsable = false; // the key given is an Ed25519 public key in PEM
  long long seals = 0;    // seal lines found
  long long sealsVerified = 0;
  long long badSealLine = 0; // the first seal that does not verify; 0: none
  std::string badSealWhy;
  long long lastSealLine = 0;
  long long unsealedLines = 0; // after the last seal (every line when there is none)
  long long firstUnsealedLine = 0;

  long long gaps = 0;
  long long eventsLost = 0;
  long long firstGapLine = 0;
  std::string firstGapWhy; // its problem, when it gives one

  // The chain holds, and with a key every seal verifies and there is one at least.
  bool ok() const;
  // One line: "chain verifies: 120 lines; 3 seals verify, the last at line 118; ..."
  std::string summary() const;
};

// `publicKeyPem`: the key's PEM text, to check the seals with; none: the chain alone.
RecordVerification verifyRecord(const std::string &path,
                                const std::optional<std::string> &publicKeyPem);

// The same over lines already open; `fileName` is the base name the first prev is of.
RecordVerification verifyRecordLines(std::istream &in, std::string_view fileName,
                                     const SealPublicKey *key);

} // namespace tavelor
