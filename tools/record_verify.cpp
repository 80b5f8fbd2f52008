/*
 * Checks a run record line by line as a hash chain, then reduces the findings to a yes or no and
 * one line of text. verifyRecord settles the key and opens the file, verifyRecordLines feeds the
 * lines to a Verifier, and the Verifier writes into the RecordVerification it refers to. Its end()
 * has to run after the last line, since it resolves a break still waiting and derives the chain
 * result and the unsealed lines. Seals and gaps are looked at only on lines whose own prev has
 * matched.
 */
#include "record_verify.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <istream>

#include <nlohmann/json.hpp>

#include "fd_input.h"
#include "model/record_chain.h"
#include "model/run_names.h"
#include "model/seal_key.h"
#include "model/sha256.h"
#include "regular_input.h"

namespace tavelor {
namespace {

std::string lineText(long long n) { return "line " + std::to_string(n); }

// A plain text search, so that most work is saved on lines of other kinds. It expects the field
// and its value with no space around the colon.
bool holdsEvent(std::string_view line, EventKind kind) {
  const std::string key = "\"" + std::string(recordFieldName(RecordField::kEvent)) + "\":\"" +
                          std::string(eventKindName(kind)) + "\"";
  return line.find(key) != std::string_view::npos;
}

// The line as JSON, when it is an object of the kind; else null.
nlohmann::json eventOf(std::string_view line, EventKind kind) {
  // The text may also match inside a nested object, so a hit is parsed and the field checked again
  // at the top level.
  if (!holdsEvent(line, kind))
    return nullptr;
  // Without exceptions, a line that does not parse gives a discarded value, which is no object and
  // so ends as null.
  nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
  const auto it =
      event.is_object() ? event.find(recordFieldName(RecordField::kEvent)) : event.end();
  if (!event.is_object() || it == event.end() || *it != eventKindName(kind))
    return nullptr;
  return event;
}

// Why the chain breaks at line `m`, whose prev is not the hash of the line before it.
// `before` holds the hashes of lines m-2 and m-1 (line 0: the file's name); `next` is the
// prev of line m+1, when there is one.
struct Break {
  long long line;
  std::string why;
};
Break breakAt(long long m, const std::optional<std::string_view> &prev,
              const std::string &twoBefore, const std::string &oneBefore,
              const std::optional<std::string> &next, std::string_view fileName) {
  if (!prev)
    return {m, lineText(m) + " has no prev at its end: it is not as the record wrote it"};
  if (m >= 2 && *prev == twoBefore)
    return {m - 1, lineText(m - 1) + " was inserted: " + lineText(m) + " follows " +
                       (m == 2 ? std::string("the file's name") : lineText(m - 2))};
  // Here line m itself is the stranger: the line after it carries the hash of m-1, as if m were
  // not there.
  if (next && *next == oneBefore)
    return {m, lineText(m) + " was inserted: " + lineText(m + 1) + " follows " +
                   (m == 1 ? std::string("the file's name") : lineText(m - 1))};
  if (m == 1)
    return {1, "line 1 does not follow the file's name \"" + std::string(fileName) +
                   "\": the file was renamed, or its first lines were removed or changed"};
  return {m, lineText(m) + " does not follow " + lineText(m - 1) + ": " + lineText(m - 1) +
                 " was changed, or lines were removed between them"};
}

class Verifier {
public:
  Verifier(RecordVerification &result, std::string_view fileName, const SealPublicKey *key)
      : r_(result), fileName_(fileName), key_(key), oneBefore_(chainStartPrev(fileName)) {}

  // False once the chain has broken: the lines after it prove nothing.
  bool take(const std::string &line) {
    const long long m = r_.lines + 1;
    const std::optional<std::string_view> prev = chainedPrev(line);
    // Set by the call before, when a line did not match. This line serves only to explain that
    // break and is neither counted nor checked.
    if (pending_) {
      // The line after a break tells an inserted line from a changed one.
      finishBreak(prev ? std::optional<std::string>(*prev) : std::nullopt);
      return false;
    }
    if (!prev || *prev != oneBefore_) {
      pending_ = true;
      // Copied into a string, since the caller reads the next line into the same buffer. Returning
      // true asks for that next line.
      pendingPrev_ = prev ? std::optional<std::string>(*prev) : std::nullopt;
      return true;
    }
    r_.lines = m;
    checkSeal(line, m, *prev);
    noteGap(line, m);
    // The two hashes move on only after a line is accepted, so at a break they still stand for
    // lines m-1 and m-2. The new hash covers the whole line, its prev included, and thereby
    // everything before it.
    twoBefore_ = std::move(oneBefore_);
    oneBefore_ = sha256Hex(line);
    return true;
  }

  void end() {
    if (pending_)
      finishBreak(std::nullopt);
    r_.chainOk = r_.brokenLine == 0;
    // With 120 lines and the last seal at 118, 2 lines are unsealed, from 119 on. With no seal
    // lastSealLine is 0, so the count is all lines, from 1.
    r_.unsealedLines = r_.lines - r_.lastSealLine;
    r_.firstUnsealedLine = r_.unsealedLines > 0 ? r_.lastSealLine + 1 : 0;
  }

private:
  void finishBreak(const std::optional<std::string> &next) {
    pending_ = false;
    const std::optional<std::string_view> prev =
        pendingPrev_ ? std::optional<std::string_view>(*pendingPrev_) : std::nullopt;
    // The line that broke the chain was not counted, so its number is still lines + 1.
    const Break b = breakAt(r_.lines + 1, prev, twoBefore_, oneBefore_, next, fileName_);
    r_.brokenLine = b.line;
    r_.brokenWhy = b.why;
  }

  void checkSeal(const std::string &line, long long m, std::string_view prev) {
    const nlohmann::json seal = eventOf(line, EventKind::kSeal);
    if (seal.is_null())
      return;
    ++r_.seals;
    r_.lastSealLine = m;
    // Seals are counted even without a key. After the first bad one no signature is checked any
    // more, so badSealLine stays the first.
    if (!key_ || r_.badSealLine != 0)
      return;
    const auto number = seal.find(recordFieldName(RecordField::kLine));
    const auto signature = seal.find(recordFieldName(RecordField::kSignature));
    std::string why;
    // The line number is compared before the signature, so a shifted seal gets its own reason. The
    // signed message joins file name, line number and prev, and prev stands for the lines before.
    if (number == seal.end() || !number->is_number_unsigned() ||
        number->get<unsigned long long>() != static_cast<unsigned long long>(m))
      why = "the seal at " + lineText(m) + " names another line: lines were removed or inserted";
    else if (signature == seal.end() || !signature->is_string() ||
             !key_->verifiesHex(sealMessage(fileName_, static_cast<std::uint64_t>(m), prev),
                                signature->get_ref<const std::string &>()))
      why = "the seal at " + lineText(m) +
            " does not verify with this key: a line before it was changed, or another key "
            "sealed it";
    if (why.empty()) {
      ++r_.sealsVerified;
      return;
    }
    r_.badSealLine = m;
    r_.badSealWhy = why;
  }

  void noteGap(const std::string &line, long long m) {
    const nlohmann::json gap = eventOf(line, EventKind::kGap);
    if (gap.is_null())
      return;
    ++r_.gaps;
    const auto lost = gap.find(recordFieldName(RecordField::kLost));
    // A count that is missing, negative or 2^53 and above adds nothing to the sum, though the gap
    // itself is still counted.
    if (lost != gap.end() && lost->is_number_unsigned() &&
        lost->get<unsigned long long>() < (1ULL << 53))
      r_.eventsLost += static_cast<long long>(lost->get<unsigned long long>());
    if (r_.firstGapLine != 0)
      return;
    r_.firstGapLine = m;
    const auto problem = gap.find(recordFieldName(RecordField::kProblem));
    if (problem != gap.end() && problem->is_string())
      r_.firstGapWhy = problem->get<std::string>();
  }

  RecordVerification &r_;
  std::string_view fileName_;
  const SealPublicKey *key_;
  std::string twoBefore_;
  std::string oneBefore_;
  bool pending_ = false; // line lines + 1 broke the chain; the line after it is awaited
  std::optional<std::string> pendingPrev_;
};

std::string plural(long long n, const char *one, const char *many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

// A key raises the demand: a record whose chain holds but which has no seal passes without a key
// and fails with one.
bool RecordVerification::ok() const {
  return read && chainOk && (!keyGiven || (keyUsable && seals > 0 && badSealLine == 0));
}

std::string RecordVerification::summary() const {
  // Has to come before the read test: with an unusable key the file is not opened, so read is
  // false and readError empty.
  if (keyGiven && !keyUsable)
    return "the key given is no Ed25519 public key in PEM";
  if (!read)
    return "cannot be read: " + readError;
  if (!chainOk)
    return "the chain breaks: " + brokenWhy;
  std::string text = "chain verifies: " + plural(lines, "line", "lines");
  if (gaps > 0) {
    text += "; " + plural(gaps, "gap", "gaps") + ", " + plural(eventsLost, "event", "events") +
            " lost, the first at " + lineText(firstGapLine);
    if (!firstGapWhy.empty())
      text += " (" + firstGapWhy + ")";
  }
  if (badSealLine != 0)
    return text + "; " + badSealWhy;
  if (seals == 0)
    return text + (keyGiven ? "; no seal to check: every line unsealed" : "; no seals");
  if (!keyGiven)
    text += "; " + plural(seals, "seal", "seals") + ", not checked without a key";
  else
    text += "; " + plural(seals, "seal verifies", "seals verify") + ", the last at " +
            lineText(lastSealLine);
  if (unsealedLines > 0)
    text += "; " + plural(unsealedLines, "line", "lines") + " after it unsealed, from " +
            lineText(firstUnsealedLine);
  return text;
}

RecordVerification verifyRecordLines(std::istream &in, std::string_view fileName,
                                     const SealPublicKey *key) {
  RecordVerification result;
  result.keyGiven = key != nullptr;
  result.keyUsable = key != nullptr;
  Verifier verifier(result, fileName, key);
  std::string line;
  while (std::getline(in, line))
    if (!verifier.take(line))
      break;
  verifier.end();
  // End of file sets eofbit and failbit; badbit alone marks a failed read. Stopping early at a
  // break also leaves read true, so that summary() gets to name the break.
  result.read = !in.bad();
  return result;
}

RecordVerification verifyRecord(const std::string &path,
                                const std::optional<std::string> &publicKeyPem) {
  const std::optional<SealPublicKey> key =
      publicKeyPem ? SealPublicKey::fromPem(*publicKeyPem) : std::nullopt;
  if (publicKeyPem) {
    if (!key) {
      RecordVerification refused; // the file is not read: the key is at fault
      refused.keyGiven = true;
      return refused;
    }
  }
  const RegularInput file = openRegularFile(path);
  if (file.fd < 0) {
    RecordVerification unread;
    unread.keyGiven = publicKeyPem.has_value();
    unread.readError = file.error;
    return unread;
  }
  FdInputBuf buffer(file.fd);
  std::istream in(&buffer);
  RecordVerification result = verifyRecordLines(in, recordBaseName(path), key ? &*key : nullptr);
  // The reason is taken before close, which may change errno; EIO stands in when errno is 0.
  if (!result.read)
    result.readError = std::strerror(errno != 0 ? errno : EIO);
  ::close(file.fd);
  return result;
}

} // namespace tavelor
