/*
 * Turns the run queue into its file's JSON text and back, and loads and saves that file. Loading
 * goes from loadQueueFile through parseQueueFile to queueEntryOfJson, and one bad entry refuses
 * the whole queue. Saving goes from QueueFileSaver::save through queueFileText to queueEntryJson.
 * Unknown keys travel in `otherKeys`, both of the queue and of each entry. The saver holds on to a
 * DamagedState until its copy is written, and writes no queue before that.
 */
#include "station/queue_file.h"

#include <cmath>
#include <sstream>

#include "model/atomic_file.h"
#include "model/latin1_text.h"

namespace tavelor {
namespace {

// A queue is a few kilobytes; anything far beyond is no queue of ours.
constexpr std::size_t kMaxQueueBytes = 1 << 20;
constexpr std::size_t kMaxEntries = 1000;

using Ordered = nlohmann::ordered_json;

// The ordered type keeps these after the keys already set. Assigning replaces a member of the same
// name, so every key written here must also stand in the list given to otherKeysOf; otherwise the
// value read from the old file would overwrite the new one.
void appendKept(Ordered &object, const QueueKeys &keys) {
  for (const auto &[key, value] : keys)
    object[key] = Ordered::parse(value, nullptr, false);
}

} // namespace

std::string queueFilePath(const std::string &folder) {
  return keptFilePath(folder, kQueueFileName);
}

std::optional<QueueEntry> queueEntryOfJson(const nlohmann::json &json, std::string &why) {
  if (!json.is_object()) {
    why = "an entry is not a JSON object";
    return std::nullopt;
  }
  QueueEntry entry;
  const auto method = json.find("method");
  if (method == json.end() || !method->is_string()) {
    why = "\"method\" is not a method's name";
    return std::nullopt;
  }
  // The method is held as 8-bit text, so a name with a character beyond Latin-1 has no stored form
  // and is refused, not altered.
  const std::optional<std::string> name = utf8ToLatin1(method->get_ref<const std::string &>());
  if (!name) {
    why = "\"method\" holds a character outside Latin-1";
    return std::nullopt;
  }
  entry.method = *name;
  const auto cycles = json.find("cycles");
  const auto minutes = json.find("minutes");
  const auto untilStopped = json.find("until_stopped");
  // Each key present counts as 1, whatever its value: "cycles": null beside "minutes" makes 2 and
  // is refused, as is 0 for none. Once the sum is 1, the last branch below can use `untilStopped`
  // without testing for its presence.
  const int ends = (cycles != json.end()) + (minutes != json.end()) + (untilStopped != json.end());
  if (ends != 1) {
    why = "give one of \"cycles\", \"minutes\" and \"until_stopped\"";
    return std::nullopt;
  }
  if (cycles != json.end()) {
    // A value written 3.0 is not an integer to the parser and is refused. The upper limit keeps
    // the cast to int below in range, as a 32-bit int holds up to 2147483647.
    if (!cycles->is_number_integer() || cycles->get<long long>() < 1 ||
        cycles->get<long long>() > 1000000000) {
      why = "\"cycles\" must be a whole number from 1";
      return std::nullopt;
    }
    entry.end = QueueEnd::kCycles;
    entry.cycles = static_cast<int>(cycles->get<long long>());
  } else if (minutes != json.end()) {
    if (!minutes->is_number() || !std::isfinite(minutes->get<double>()) ||
        minutes->get<double>() <= 0 || minutes->get<double>() > kMaxQueueMinutes) {
      why = "\"minutes\" must be a number above 0, at most " + std::to_string(kMaxQueueMinutes);
      return std::nullopt;
    }
    entry.end = QueueEnd::kMinutes;
    entry.minutes = minutes->get<double>();
  } else if (*untilStopped != true) {
    why = "\"until_stopped\" can only be true";
    return std::nullopt;
  }
  // A null start time counts as none. As the key is among those listed below, it is not kept with
  // the others, and the next save leaves it out.
  if (const auto startAt = json.find("start_at"); startAt != json.end() && !startAt->is_null()) {
    if (!startAt->is_string()) {
      why = "\"start_at\" is not a time";
      return std::nullopt;
    }
    entry.startAt = startAt->get<std::string>();
  }
  if (const auto then = json.find("then"); then != json.end()) {
    // A value of another type, such as 1, equals neither word and is refused too; "next" and an
    // absent key leave the entry's default.
    if (*then == "stop") {
      entry.then = QueueThen::kStop;
    } else if (*then != "next") {
      why = "\"then\" must be \"next\" or \"stop\"";
      return std::nullopt;
    }
  }
  entry.otherKeys =
      otherKeysOf(json, {"method", "cycles", "minutes", "until_stopped", "start_at", "then"});
  return entry;
}

Ordered queueEntryJson(const QueueEntry &entry) {
  Ordered json = Ordered::object();
  json["method"] = latin1ToUtf8(entry.method);
  switch (entry.end) {
  case QueueEnd::kCycles:
    json["cycles"] = entry.cycles;
    break;
  case QueueEnd::kMinutes:
    json["minutes"] = entry.minutes;
    break;
  case QueueEnd::kUntilStopped:
    json["until_stopped"] = true;
    break;
  }
  if (!entry.startAt.empty())
    json["start_at"] = entry.startAt;
  json["then"] = entry.then == QueueThen::kStop ? "stop" : "next";
  appendKept(json, entry.otherKeys);
  return json;
}

std::string queueFileText(const QueueContents &contents) {
  Ordered json = Ordered::object();
  json["state"] = queueStateName(contents.state);
  json["current"] = contents.current;
  Ordered entries = Ordered::array();
  for (const QueueEntry &entry : contents.entries)
    entries.push_back(queueEntryJson(entry));
  json["entries"] = std::move(entries);
  appendKept(json, contents.otherKeys);
  // Indents by one space and leaves characters beyond ASCII as UTF-8. With `replace`, invalid
  // UTF-8 becomes U+FFFD; the default handler would throw instead and the save would not happen.
  return json.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::optional<QueueContents> parseQueueFile(std::string_view text, std::string &why) {
  const std::optional<nlohmann::json> object = keptFileObject(text, why);
  if (!object)
    return std::nullopt;
  const nlohmann::json &json = *object;
  QueueContents contents;
  const auto state = json.find("state");
  const std::optional<QueueState> named =
      state != json.end() && state->is_string()
          ? queueStateNamed(state->get_ref<const std::string &>())
          : std::nullopt;
  if (!named) {
    why = "\"state\" is not a queue's state";
    return std::nullopt;
  }
  contents.state = *named;
  const auto entries = json.find("entries");
  if (entries == json.end() || !entries->is_array() || entries->size() > kMaxEntries) {
    why = "\"entries\" is not a list of entries";
    return std::nullopt;
  }
  for (std::size_t i = 0; i < entries->size(); ++i) {
    std::optional<QueueEntry> entry = queueEntryOfJson((*entries)[i], why);
    if (!entry) {
      // The message counts from 1, as queueEntryLine does: a fault at index 0 is told as "entry
      // 1".
      why = "entry " + std::to_string(i + 1) + ": " + why;
      return std::nullopt;
    }
    contents.entries.push_back(std::move(*entry));
  }
  const auto current = json.find("current");
  // This needs the entries read first. With two entries 0 and 1 pass and 2 does not; 0 also passes
  // for an empty queue, which has no entry to point at. A negative number or a fraction is not
  // unsigned and fails.
  if (current == json.end() || !current->is_number_unsigned() ||
      (current->get<std::size_t>() >= contents.entries.size() &&
       current->get<std::size_t>() != 0)) {
    why = "\"current\" is not one of the entries";
    return std::nullopt;
  }
  contents.current = current->get<std::size_t>();
  contents.otherKeys = otherKeysOf(json, {"state", "current", "entries"});
  return contents;
}

QueueLoad loadQueueFile(const std::string &folder) {
  QueueLoad load;
  // A queue is taken whole or not at all.
  KeptFileLoad kept =
      loadKeptFile(queueFilePath(folder), kMaxQueueBytes, {"queue", "the queue starts empty", true},
                   [&load](std::string_view text, std::string &why) {
                     std::optional<QueueContents> contents = parseQueueFile(text, why);
                     if (!contents)
                       return false;
                     // The contents are replaced only after the whole text has parsed, so a
                     // refused file leaves the empty queue `load` began with.
                     load.contents = std::move(*contents);
                     why.clear();
                     return true;
                   });
  load.problem = std::move(kept.problem);
  load.damaged = std::move(kept.damaged);
  return load;
}

std::optional<ConfigResult> QueueFileSaver::save(const QueueContents &contents) {
  ConfigResult result{0, {}, {}};
  if (damaged_) {
    result = keepDamagedFile(queueFilePath(folder_), *damaged_, ops_);
    // If the damaged file could not be set aside, its state is kept for the next save to try
    // again, and the queue is not written over it.
    if (result.ok())
      damaged_.reset();
  }
  if (result.ok()) {
    const std::string text = queueFileText(contents);
    result = writeFileAtomically(queueFilePath(folder_),
                                 {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()},
                                 ops_);
  }
  // `report` looks at the last save's outcome, so it must be worked out before `failing_` is
  // overwritten. Of saves that fail, fail, work and fail, the first and the fourth are told.
  const bool report = !result.ok() && !failing_;
  failing_ = !result.ok();
  if (report)
    return result;
  return std::nullopt;
}

std::string queueEntryLine(std::size_t index, const QueueEntry &entry) {
  std::ostringstream line;
  line << index + 1 << ". " << latin1ToUtf8(entry.method) << ", ";
  switch (entry.end) {
  case QueueEnd::kCycles:
    line << entry.cycles << (entry.cycles == 1 ? " cycle" : " cycles");
    break;
  case QueueEnd::kMinutes:
    // The stream's default format drops trailing zeros: 4.0 reads "4 min" and 0.5 reads "0.5 min".
    line << entry.minutes << " min";
    break;
  case QueueEnd::kUntilStopped:
    line << "until stopped";
    break;
  }
  if (!entry.startAt.empty())
    line << ", at " << entry.startAt;
  if (entry.then == QueueThen::kStop)
    line << ", then stop";
  return line.str();
}

} // namespace tavelor
