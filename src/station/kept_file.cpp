/*
 * Reads small JSON files, sets damaged ones aside and replaces them, so that a bad file is
 * reported and kept, not lost. loadKeptFile reads through readKeptFile and hands the text to the
 * caller's `take`; what was not all taken comes back as a DamagedState, to be given to
 * keepDamagedFile before a save overwrites the path. otherKeysOf and appendOtherKeys carry unknown
 * keys from a parsed object into the next save's text. No state is held here between calls.
 */
#include "station/kept_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "model/atomic_file.h"
#include "model/save_target.h"
#include "station/record_json.h"

namespace tavelor {
namespace {

// The names mkstemp gives a save's temporary file: the file's, a dot, six of these.
bool isTempSuffixChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

} // namespace

std::string keptFilePath(const std::string &folder, const char *name) {
  // The root folder is emptied first, so "/" and "a.json" give "/a.json", not "//a.json".
  return (folder == "/" ? std::string() : folder) + "/" + name;
}

KeptFileRead readKeptFile(const std::string &path, std::size_t maxBytes) {
  KeptFileRead read;
  // Without blocking: a FIFO or a device of that name must not hold up the start.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    // Only a file that does not exist counts as missing, which loadKeptFile passes over in
    // silence; a refused permission becomes a problem line.
    if (errno == ENOENT)
      read.missing = true;
    else
      read.problem = std::strerror(errno);
    return read;
  }
  struct stat status {};
  const char *refusal = nullptr;
  // The check goes by the open descriptor, not the path, so what is checked is what is read even
  // if the name is replaced meanwhile.
  if (::fstat(fd, &status) != 0)
    refusal = std::strerror(errno);
  else if (S_ISDIR(status.st_mode))
    refusal = std::strerror(EISDIR);
  else if (!S_ISREG(status.st_mode))
    refusal = kNotARegularFile;
  if (refusal) {
    ::close(fd);
    read.problem = refusal;
    return read;
  }
  char chunk[4096];
  int readError = 0;
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    // A signal can interrupt the read before a byte arrives; that is tried again, not reported.
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      readError = errno;
    if (n <= 0)
      break;
    read.text.append(chunk, static_cast<std::size_t>(n));
    // At most `maxBytes` and one chunk are held: with a limit of 1048576, 256 full chunks just fit
    // and a full 257th ends the loop at 1052672 bytes.
    if (read.text.size() > maxBytes)
      break;
  }
  ::close(fd);
  // A read that fails halfway gives up the part it had, so a piece of a file is not taken for a
  // damaged one.
  if (readError != 0) {
    read.problem = std::strerror(readError);
    read.text.clear();
  }
  read.tooLarge = read.text.size() > maxBytes;
  return read;
}

ConfigResult keepDamagedFile(const std::string &path, const DamagedState &damaged,
                             const FileOps &ops) {
  const std::string kept = path + kDamagedSuffix;
  // A file that is gone by now (ENOENT) leaves nothing to keep and counts as success, so the save
  // can go on.
  if (!damaged.whole) {
    // Too large to have been held: the file itself goes aside, as it stands.
    if (ops.rename(path.c_str(), kept.c_str()) != 0 && errno != ENOENT)
      return ConfigResult{configErrorNumber(errno, FileAccess::kWrite), kept, std::strerror(errno)};
    return ConfigResult{0, kept, {}};
  }
  // The copy is made from the text in memory; the file at `path` stays in place until a save
  // replaces it.
  return writeFileAtomically(
      kept, {reinterpret_cast<const std::uint8_t *>(damaged.text.data()), damaged.text.size()},
      ops);
}

void removeLeftoverSaves(const std::string &folder, const char *name) {
  DIR *dir = ::opendir(folder.c_str());
  if (!dir)
    return;
  const std::string stems[] = {std::string(name) + ".", std::string(name) + kDamagedSuffix + "."};
  // Six letters and digits after the dot; six small letters alone are taken for a name
  // someone gave a copy ("backup"), which a save's random ones seldom are.
  const auto madeBySave = [&stems](std::string_view entry) {
    for (const std::string &stem : stems) {
      // The exact length also spares the kept copy itself: for "q.json", the "damaged" of
      // "q.json.damaged" has seven characters after the dot, not six.
      if (entry.size() != stem.size() + 6 || entry.substr(0, stem.size()) != stem)
        continue;
      const std::string_view suffix = entry.substr(stem.size());
      if (std::all_of(suffix.begin(), suffix.end(), isTempSuffixChar) &&
          !std::all_of(suffix.begin(), suffix.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
        return true;
    }
    return false;
  };
  while (const dirent *entry = ::readdir(dir)) {
    if (!madeBySave(entry->d_name))
      continue;
    // Only a file a save could have made: never a link, a folder or anything else.
    struct stat status {};
    // Check and removal go by the opened folder's descriptor, so they act in the folder that was
    // listed even if its path is renamed meanwhile.
    if (::fstatat(::dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(status.st_mode))
      ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

// Values are kept as JSON text: {"state": 1, "x": [1, 2]} with "state" ours gives the pair x and
// [1,2]. The pairs follow nlohmann::json's sorted key order, not the file's.
OtherKeys otherKeysOf(const nlohmann::json &object, std::initializer_list<const char *> ours) {
  OtherKeys keys;
  for (const auto &[key, value] : object.items()) {
    bool known = false;
    for (const char *name : ours)
      known = known || key == name;
    if (!known)
      keys.emplace_back(key, value.dump());
  }
  return keys;
}

// Each pair begins with a comma, so `text` must already hold a member and must not be closed yet:
// {"a": 1 becomes {"a": 1, "x": [1,2]. The value goes in as it is, being JSON already.
void appendOtherKeys(std::string &text, const OtherKeys &keys) {
  for (const auto &[key, value] : keys) {
    text += ", ";
    appendJsonUtf8(text, key);
    text += ": " + value;
  }
}

ConfigResult saveKeptFile(const std::string &path, std::string_view text, const FileOps &ops) {
  return writeFileAtomically(
      path, {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()}, ops);
}

std::optional<nlohmann::json> keptFileObject(std::string_view text, std::string &why) {
  // With exceptions off, a syntax error gives a discarded value, which tells it apart from valid
  // JSON of another kind, such as a list.
  nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    why = json.is_discarded() ? "not JSON" : "not a JSON object";
    return std::nullopt;
  }
  return json;
}

KeptFileLoad loadKeptFile(const std::string &path, std::size_t maxBytes, const KeptFileWords &words,
                          const std::function<bool(std::string_view, std::string &)> &take) {
  KeptFileLoad load;
  KeptFileRead read = readKeptFile(path, maxBytes);
  if (read.missing)
    return load;
  if (!read.problem.empty()) {
    load.problem = path + ": " + read.problem + "; " + words.fallback;
    return load;
  }
  std::string why;
  bool taken = false;
  if (read.tooLarge) {
    why = std::string("larger than any ") + words.what;
    // The first part that was read is dropped; `whole` being false makes keepDamagedFile move the
    // file itself.
    load.damaged = DamagedState{{}, false};
  } else {
    taken = take(read.text, why);
    // An empty `why` decides that all was taken, not the returned flag, which only chooses the
    // wording below. A `take` must therefore leave `why` empty on success.
    if (why.empty())
      return load;
    load.damaged = DamagedState{std::move(read.text), true};
  }
  load.problem =
      path + ": damaged (" + why + "); " +
      (taken ? "the defaults are used for that, the rest as the file has it" : words.fallback);
  if (words.toldKept)
    load.problem += "; it is kept as " + path + kDamagedSuffix;
  return load;
}

} // namespace tavelor
