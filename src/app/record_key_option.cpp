/*
 * Keeps the path of the record's key while the command line is read, then loads the key from it in
 * a separate step. loadRecordKey must therefore be called after parsing.
 */
#include "app/record_key_option.h"

#include <cstdio>

#include "model/message_text.h"
#include "model/seal_key.h"

namespace tavelor {

ProgramOption recordKeyOption(std::string &path) {
  return {"record-key", "FILE",
          "seal the run record with the Ed25519 private key in FILE (mode 0600, this user's)",
          [&path](const std::string &value) -> std::optional<std::string> {
            path = value;
            return std::nullopt;
          }};
}

bool loadRecordKey(const char *program, const std::string &path,
                   std::shared_ptr<const SealKey> &key) {
  // Without a path this is a success that leaves key as it was, so true alone does not mean there
  // is a key.
  if (path.empty())
    return true;
  SealKeyLoad load = loadSealKey(path);
  // key is replaced only after a successful load.
  if (!load.key) {
    std::fprintf(stderr, "%s: the record key %s %s\n", program, messageText(path).c_str(),
                 load.problem.c_str());
    return false;
  }
  key = std::move(load.key);
  return true;
}

} // namespace tavelor
