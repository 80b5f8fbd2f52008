/*
 * Carries out the two commands, writing results to `out` and problems to `err`, and returns the
 * tool's exit code. Verify takes an optional public key and then checks each file by itself, so
 * one bad record does not keep the rest from being checked. Keygen has a key pair written to two
 * paths. Wrong use shows the usage and has a code of its own.
 */
#include "record_chain_commands.h"

#include <optional>
#include <ostream>
#include <utility>

#include "config_tool.h"
#include "model/message_text.h"
#include "model/seal_key.h"
#include "record_file.h"
#include "record_verify.h"

namespace tavelor {
namespace {

int wrongUse(std::ostream &err, const std::string &what, const char *usage) {
  err << "tavelor-record: " << what << '\n' << usage;
  return kToolUsage;
}

} // namespace

int verifyCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err,
                  const char *usage) {
  std::optional<std::string> keyPem;
  // Index of the first FILE; args[0] is the command's name.
  std::size_t first = 1;
  // The key is looked for only right after the command's name; further on, the same word is taken
  // as a file's name.
  if (args.size() > 1 && (args[1] == "--key" || args[1].rfind("--key=", 0) == 0)) {
    // The prefix with its equals sign is six characters: --key=a.pem gives a.pem, while --key= and
    // a bare --key both give an empty path.
    std::string keyPath = args[1].size() > 5 ? args[1].substr(6) : std::string();
    first = 2;
    // With the value as a word of its own, the files begin at index 3.
    if (args[1] == "--key" && args.size() > 2)
      keyPath = args[first++];
    if (keyPath.empty())
      return wrongUse(err, "--key needs a value (PUBLIC.pem)", usage);
    std::string text, why;
    if (!readSmallFile(keyPath, text, why))
      return cannotRead(err, keyPath, why);
    keyPem = std::move(text);
  }
  if (first >= args.size())
    return wrongUse(err, "verify needs a FILE", usage);
  bool allOk = true;
  for (std::size_t i = first; i < args.size(); ++i) {
    const RecordVerification result = verifyRecord(args[i], keyPem);
    if (result.ok()) {
      out << messageText(args[i]) << ": " << messageText(result.summary()) << '\n';
    } else {
      // Remembered rather than returned, so that the remaining files are still checked.
      allOk = false;
      err << "tavelor-record: " << messageText(args[i]) << ": " << messageText(result.summary())
          << '\n';
    }
  }
  return allOk ? kToolOk : kToolBadInput;
}

int keygenCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err,
                  const char *usage) {
  if (args.size() != 3)
    return wrongUse(err, "keygen needs PRIVATE.pem and PUBLIC.pem", usage);
  if (args[1] == args[2])
    return wrongUse(err, "keygen needs two files, not one", usage);
  if (const std::optional<std::string> problem = generateSealKeys(args[1], args[2])) {
    err << "tavelor-record: no key made: " << messageText(*problem) << '\n';
    return kToolBadInput;
  }
  out << "private key (for --record-key, mode 0600): " << messageText(args[1]) << '\n'
      << "public key (for verify --key): " << messageText(args[2]) << '\n';
  return kToolOk;
}

} // namespace tavelor
