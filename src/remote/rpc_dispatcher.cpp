/*
 * Answers one request line at a time by running the matching operation of the RemoteTarget.
 * RpcDispatcher::handle parses the line, looks the method up in a table built once, reads its
 * parameters into Params, refuses changing methods while a dialog is open, tells the target who
 * asks, and then runs the table entry's function. That function checks the parameters' values,
 * calls the target and gives an Outcome, either the JSON result or an error, which handle turns
 * into the reply line. Params holds pointers into the parsed request, so the request has to live
 * until the function returns.
 */
#include "remote/rpc_dispatcher.h"

#include <array>
#include <functional>
#include <variant>
#include <vector>

#include "model/address_text.h"
#include "model/latin1_text.h"
#include "remote/remote_json.h"
#include "station/queue_file.h"

namespace tavelor {

using rpc::Json;

namespace {

constexpr std::size_t kFieldCharacters = 100; // an edit field takes at most 100 characters
constexpr std::size_t kDialogCharacters = 20; // a name, number or factor field: at most 20

using Outcome = std::variant<Json, rpc::Error>;

rpc::Error badParams(std::string detail) {
  return rpc::errorOf(rpc::kInvalidParams, std::move(detail));
}

// An older name of a parameter, still taken by name.
struct ParamAlias {
  // Both are views, so the texts they point to must outlive the method table, which is kept until
  // the program ends.
  std::string_view old;
  std::string_view name;
};

// The request's parameters by name, whether sent by name or by position (in `names` order).
class Params {
public:
  static std::variant<Params, rpc::Error> read(const Json &params,
                                               const std::vector<const char *> &names,
                                               const std::vector<ParamAlias> &aliases = {}) {
    Params p;
    // Absent parameters are the same as none; a method that needs one notices when get() finds
    // nothing.
    if (params.is_null())
      return p;
    if (params.is_array()) {
      // Too many values are refused, but too few are fine: the names left over count as not given.
      // For method.select, whose names are slot and number, [3] means slot 3.
      if (params.size() > names.size())
        return badParams("at most " + std::to_string(names.size()) + " parameters");
      std::size_t i = 0;
      for (const char *name : names)
        if (i < params.size())
          p.values_.emplace_back(name, &params[i++]);
      return p;
    }
    for (auto it = params.begin(); it != params.end(); ++it) {
      // The key is a copy, so an alias can be replaced by the present name while it.key() keeps
      // the sender's spelling for the error text.
      std::string key = it.key();
      for (const ParamAlias &alias : aliases)
        if (key == alias.old)
          key = alias.name;
      bool known = false;
      for (const char *name : names)
        known = known || key == name;
      if (!known)
        return badParams("unknown parameter " + it.key());
      // An old name and its present name in one request end up as the same key, and neither is
      // preferred over the other.
      if (p.get(key))
        return badParams(key + " given twice");
      p.values_.emplace_back(std::move(key), &it.value());
    }
    return p;
  }

  // Gives nullptr only for a parameter that was not given. An explicit JSON null comes back as a
  // pointer to a null value, and each caller decides what that means.
  const Json *get(std::string_view name) const {
    for (const auto &[key, value] : values_)
      if (key == name)
        return value;
    return nullptr;
  }
  bool empty() const { return values_.empty(); }

private:
  // The values are not owned: they point into the JSON handed to read().
  std::vector<std::pair<std::string, const Json *>> values_;
};

// Whole numbers only: 3 is taken, 3.0 and "3" are not, and a null pointer gives nothing, so
// callers can pass the result of get() straight in.
std::optional<long long> integerOf(const Json *value) {
  if (!value || !value->is_number_integer())
    return std::nullopt;
  // The parser stores numbers without a minus sign as unsigned. The cap of 1,000,000 lets callers
  // narrow such a value to int without overflow; anything above it is treated as no integer at
  // all. Negative numbers skip this branch, so a lower bound is the caller's to check.
  if (value->is_number_unsigned()) {
    const auto u = value->get<std::uint64_t>();
    return u > 1'000'000 ? std::nullopt : std::optional<long long>(static_cast<long long>(u));
  }
  return value->get<long long>();
}

// A text for an edit field as the stored 8-bit text, or why it cannot be one.
struct FieldText {
  std::string bytes;
  // Null when bytes is good. Otherwise it is the second half of a sentence, and the caller puts
  // the parameter's name in front: "name " and "holds a line break".
  const char *error = nullptr;
};

// A text for an edit field of at most `limit` characters; only the description has lines.
FieldText editText(const Json &value, std::size_t limit, bool lines) {
  if (!value.is_string())
    return {{}, "must be a string"};
  // Converted before it is measured, because the limit counts characters and Latin-1 has one byte
  // for each. A hundred times "é" is 200 bytes of UTF-8 but 100 here, and fits.
  auto bytes = utf8ToLatin1(value.get_ref<const std::string &>());
  if (!bytes)
    return {{}, "holds a character outside Latin-1"};
  // The message is chosen by comparing with kFieldCharacters, so a third limit would need a
  // message of its own.
  if (bytes->size() > limit)
    return {{},
            limit == kFieldCharacters ? "is longer than 100 characters"
                                      : "is longer than 20 characters"};
  // An edit field holds zero-ended text, so a zero character would cut it short; a line break has
  // no place in a field of one line.
  for (const char c : *bytes) {
    if (c == '\0')
      return {{}, "holds a zero character"};
    if ((c == '\n' || c == '\r') && !lines)
      return {{}, "holds a line break"};
  }
  return {std::move(*bytes), nullptr};
}

FieldText fieldText(const Json &value, RemoteField field) {
  return editText(value, kFieldCharacters, field == RemoteField::Description);
}

struct Method {
  // handle() takes the first entry whose name matches, so names in the table must be unique.
  const char *name;
  bool changes; // refused while a dialog is open
  // The order matters: it is the order in which parameters sent as an array are matched to names.
  std::vector<const char *> params;
  // Runs only after the names of the parameters have been checked; their types and ranges are
  // checked inside.
  std::function<Outcome(RemoteTarget &, const Params &, RpcSession &)> run;
  // Last and with a default, so the table's entries can leave it out.
  std::vector<ParamAlias> aliases = {};
};

// method.set's texts by their keys; the older "cycleText" ... still name them.
std::vector<const char *> methodTextParams() {
  std::vector<const char *> names;
  names.reserve(std::size(kMethodTextKeys));
  // data() is used as zero-ended text from here on, so every key must be a view of a whole literal
  // and not of a part of one.
  for (const MethodTextKey &k : kMethodTextKeys)
    names.push_back(k.key.data());
  return names;
}

std::vector<ParamAlias> methodTextAliases() {
  std::vector<ParamAlias> aliases;
  // A key that never changed its name needs no alias.
  for (const MethodTextKey &k : kMethodTextKeys)
    if (k.oldKey != k.key)
      aliases.push_back({k.oldKey, k.key});
  return aliases;
}

// Asked after an operation has run, so the reply shows the state that operation left behind.
Outcome statusOf(RemoteTarget &t) { return statusJson(t.status(), t.modalOpen()); }

// A changing operation's answer: the new status, or the error that carries the box its key
// would have shown.
Outcome outcomeOf(RemoteTarget &t, RemoteOutcome failure) {
  if (!failure)
    return statusOf(t);
  // The box's text becomes the error's message. The runtime error number, when the box reports
  // one, travels apart in data as {"error": number}, so a client need not pick it out of the text.
  rpc::Error error{rpc::kRefused, std::move(failure->text), {}};
  if (failure->error)
    error.data = Json{{"error", *failure->error}};
  return error;
}

// A command without parameters: the target's operation, then the new status.
Method command(const char *name, RemoteOutcome (RemoteTarget::*operation)()) {
  // Every command made here counts as changing and is refused while a dialog is open. The pointer
  // names a virtual function of RemoteTarget, so the call still reaches the target's own override.
  return {name, true, {}, [operation](RemoteTarget &t, const Params &, RpcSession &) {
            return outcomeOf(t, (t.*operation)());
          }};
}

Outcome selectMethod(RemoteTarget &t, const Params &p) {
  const Json *slotParam = p.get("slot");
  const Json *numberParam = p.get("number");
  // Equal means both or neither was given. A null value counts as given, so {"slot": null,
  // "number": 2} is refused as well.
  if ((slotParam != nullptr) == (numberParam != nullptr))
    return badParams("give either slot or number");
  const auto given = integerOf(slotParam ? slotParam : numberParam);
  if (!given)
    return badParams(slotParam ? "slot must be an integer" : "number must be an integer");
  // The count is asked on each request because methods can be inserted and deleted in between.
  // With four methods last is 3, and number 1 selects slot 2.
  const int last = static_cast<int>(t.methods().names.size()) - 1;
  if (*given < 0 || *given > last)
    return badParams("there are methods 0 to " + std::to_string(last));
  // The Methods menu numbers its entries from the top: slot lastIndex is number 0.
  const int slot = slotParam ? static_cast<int>(*given) : last - static_cast<int>(*given);
  return outcomeOf(t, t.selectMethod(slot));
}

Outcome setFields(RemoteTarget &t, const Params &p) {
  // An empty object, an empty array and absent parameters all end here.
  if (p.empty())
    return badParams("name at least one field");
  // Checked whole before anything changes, then typed in the order of the fields' identifiers.
  std::array<std::optional<std::string>, 6> texts;
  // Row i of kRemoteFieldNames and texts[i] belong together in both loops, so the array's size
  // must match the table's.
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const Json *value = p.get(kRemoteFieldNames[i].key.key);
    // A field that is not named stays untouched. A null is not skipped here as it is in
    // dialogTexts: fieldText refuses it as not being a string.
    if (!value)
      continue;
    FieldText text = fieldText(*value, kRemoteFieldNames[i].field);
    if (text.error)
      return badParams(std::string(kRemoteFieldNames[i].key.key) + " " + text.error);
    texts[i] = std::move(text.bytes);
  }
  // The first failure ends the loop and is the answer; fields typed before it keep their new
  // texts.
  for (std::size_t i = 0; i < texts.size(); ++i)
    if (texts[i])
      if (RemoteOutcome failure = t.setField(kRemoteFieldNames[i].field, *texts[i]))
        return outcomeOf(t, std::move(failure));
  return statusOf(t);
}

// ------------------------------------------------------------- the dialogs' operations

// The texts named in `keys` that were given, each checked as its dialog field takes it.
template <std::size_t N>
std::variant<std::array<std::optional<std::string>, N>, rpc::Error>
dialogTexts(const Params &p, const std::array<const char *, N> &keys, std::size_t limit) {
  // Result i belongs to keys[i], and the callers rely on that order when they unpack the array.
  std::array<std::optional<std::string>, N> texts;
  for (std::size_t i = 0; i < N; ++i) {
    const Json *value = p.get(keys[i]);
    if (!value || value->is_null()) // not given: as the dialog shows it
      continue;
    FieldText text = editText(*value, limit, false);
    // One bad text refuses the whole request, before the target has been called.
    if (text.error)
      return badParams(std::string(keys[i]) + " " + text.error);
    texts[i] = std::move(text.bytes);
  }
  return texts;
}

Outcome insertMethod(RemoteTarget &t, const Params &p) {
  const Json *given = p.get("name");
  if (!given)
    return badParams("give the name");
  // An empty string passes these checks and is left to the target to judge.
  FieldText name = editText(*given, kDialogCharacters, false);
  if (name.error)
    return badParams(std::string("name ") + name.error);
  return outcomeOf(t, t.insertMethod(name.bytes));
}

Outcome deleteMethod(RemoteTarget &t, const Params &p) {
  const Json *given = p.get("number");
  if (!given)
    return badParams("give the number");
  // The dialog takes a text; a number is its decimal text.
  if (const auto n = integerOf(given))
    return outcomeOf(t, t.deleteMethod(std::to_string(*n)));
  // Reached by texts and by anything integerOf did not take, such as 2.5 or a number above its
  // cap.
  FieldText number = editText(*given, kDialogCharacters, false);
  // For a value that is no string, editText's "must be a string" would hide that an integer is
  // taken too, so the message is replaced.
  if (number.error)
    return badParams(std::string("number ") +
                     (given->is_string() ? number.error : "must be an integer or a text"));
  return outcomeOf(t, t.deleteMethod(number.bytes));
}

// The order is that of the two arguments of RemoteTarget::setCalibration; setCalibration below
// unpacks the checked texts by position.
constexpr std::array<const char *, 2> kFactorKeys = {"speed_factor", "volume_factor"};

Json calibrationJson(const RemoteCalibration &c) {
  return Json{{"speed_factor", c.speedFactor}, {"volume_factor", c.volumeFactor}, {"kept", c.kept}};
}

Outcome setCalibration(RemoteTarget &t, const Params &p) {
  auto texts = dialogTexts(p, kFactorKeys, kDialogCharacters);
  if (auto *error = std::get_if<rpc::Error>(&texts))
    return std::move(*error);
  // A factor that was not given stays an empty optional, and the target is told so instead of
  // getting an empty text.
  const auto &[speed, volume] = std::get<0>(texts);
  RemoteCalibration after;
  if (RemoteOutcome failure = t.setCalibration(speed, volume, after))
    return outcomeOf(t, std::move(failure));
  // The answer is what is now in force, with "kept" naming the texts that were not taken, so a
  // client can tell a refused factor from an accepted one.
  return calibrationJson(after);
}

// Shared by interface.get and interface.set; "answered" is left to the latter, since it belongs to
// a pick just made.
Json interfaceJson(const RemoteInterface &i) {
  Json addresses = Json::array();
  for (const int a : i.addresses)
    addresses.push_back(
        Json{{"address", a}, {"address_hex", addressText(static_cast<std::uint16_t>(a))}});
  Json out{{"address", i.address},
           {"address_hex", addressText(static_cast<std::uint16_t>(i.address))},
           {"addresses", std::move(addresses)},
           {"probe_ok", i.probeOk}};
  return out;
}

Outcome setInterface(RemoteTarget &t, const Params &p) {
  const Json *given = p.get("address");
  // The list is read once, so the label, the check and the error text all work from the same
  // addresses.
  const RemoteInterface shown = t.interface();
  std::optional<int> address;
  // A number, or the list's label ("$23A").
  if (const auto n = integerOf(given))
    address = static_cast<int>(*n);
  // A label is compared exactly, so it must be written as address_hex gives it.
  for (const int a : shown.addresses) {
    if (given && given->is_string() &&
        given->get_ref<const std::string &>() == addressText(static_cast<std::uint16_t>(a)))
      address = a;
  }
  // A label that matched is on the list by its origin; this check is for a plain number, which
  // could be anything.
  bool listed = false;
  for (const int a : shown.addresses)
    listed = listed || (address && *address == a);
  // A missing address, a wrong type and an address off the list all get the same answer, which
  // names the choices. Past this point address holds a value, because listed can only become true
  // when it does.
  if (!listed) {
    std::string labels;
    for (const int a : shown.addresses)
      labels += (labels.empty() ? "" : ", ") + addressText(static_cast<std::uint16_t>(a));
    return badParams("address must be one of the list's: " + labels);
  }
  RemoteInterface after;
  if (RemoteOutcome failure = t.setInterface(*address, after))
    return outcomeOf(t, std::move(failure));
  Json out = interfaceJson(after);
  // Null says that the card has not answered yet, which is neither true nor false.
  out["answered"] = after.answered ? Json(*after.answered) : Json(nullptr);
  return out;
}

// The target gets these texts by position, so the order must be that of RemoteWorkingTexts. The
// pump comes before the speed here, the other way round from kRemoteFieldNames.
constexpr std::array<const char *, 5> kWorkingKeys = {"cycleText", "valve1Text", "valve2Text",
                                                      "pumpText", "speedText"};

Outcome setWorkingData(RemoteTarget &t, const Params &p) {
  auto texts = dialogTexts(p, kWorkingKeys, kFieldCharacters);
  if (auto *error = std::get_if<rpc::Error>(&texts))
    return std::move(*error);
  // A null or missing text goes on as an empty optional, which leaves that field as the dialog
  // shows it.
  return outcomeOf(t, t.setWorkingData(std::get<0>(texts)));
}

std::vector<const char *> namesOf(const auto &keys) { return {keys.begin(), keys.end()}; }

// The two getters are marked as not changing, so they answer even while a dialog is open; the
// others are refused then.
void addDialogMethods(std::vector<Method> &m) {
  m.push_back({"method.insert", true, {"name"}, [](RemoteTarget &t, const Params &p, RpcSession &) {
                 return insertMethod(t, p);
               }});
  m.push_back(
      {"method.delete", true, {"number"}, [](RemoteTarget &t, const Params &p, RpcSession &) {
         return deleteMethod(t, p);
       }});
  m.push_back(
      {"calibration.get", false, {}, [](RemoteTarget &t, const Params &, RpcSession &) -> Outcome {
         return calibrationJson(t.calibration());
       }});
  m.push_back(
      {"calibration.set", true, namesOf(kFactorKeys),
       [](RemoteTarget &t, const Params &p, RpcSession &) { return setCalibration(t, p); }});
  m.push_back(
      {"interface.get", false, {}, [](RemoteTarget &t, const Params &, RpcSession &) -> Outcome {
         return interfaceJson(t.interface());
       }});
  m.push_back(
      {"interface.set", true, {"address"}, [](RemoteTarget &t, const Params &p, RpcSession &) {
         return setInterface(t, p);
       }});
  m.push_back(
      {"working_data.set", true, namesOf(kWorkingKeys),
       [](RemoteTarget &t, const Params &p, RpcSession &) { return setWorkingData(t, p); }});
}

// A station operation on a valve: `valve` 1 or 2 and the integer `key`.
Method valveOperation(const char *name, const char *key,
                      std::string (RemoteTarget::*operation)(int, int)) {
  // The function keeps the pointer key and not a copy of the text, so key must be a literal or
  // live as long as the table.
  return {name,
          true,
          {"valve", key},
          [key, operation](RemoteTarget &t, const Params &p, RpcSession &) -> Outcome {
            const auto valve = integerOf(p.get("valve"));
            if (!valve || (*valve != 1 && *valve != 2))
              return badParams("valve must be 1 or 2");
            const auto value = integerOf(p.get(key));
            if (!value)
              return badParams(std::string(key) + " must be an integer");
            // Only a coarse bound that keeps the value small; whether the valve has such a
            // position is for the target to say.
            if (*value < 1 || *value > 1'000)
              return badParams(std::string(key) + " must be at least 1");
            // The target's reason, including that no station is kept, goes out as an invalid
            // parameters error, unlike the refusals of the queue and alarm requests.
            const std::string refused =
                (t.*operation)(static_cast<int>(*valve), static_cast<int>(*value));
            if (!refused.empty())
              return badParams(refused);
            return statusOf(t);
          }};
}

// The run queue's requests: each answers with the queue, or is refused with why not.
Outcome queueOutcome(RemoteTarget &t, const std::string &refused) {
  if (!refused.empty())
    return rpc::Error{rpc::kRefused, refused, {}};
  // Read after the operation, so the reply holds the queue as it now stands.
  const RemoteStatus status = t.status();
  // queue.get arrives with an empty refusal text, so it is this check that turns it down on a
  // target without a queue.
  if (!status.queue)
    return rpc::Error{rpc::kRefused, RemoteTarget::kNoQueue, {}};
  return queueJson(*status.queue);
}

// Serves twice: as the order of queue.add's parameters by position, and as the keys copied into
// the entry that queueEntryOfJson reads.
const std::vector<const char *> kQueueEntryParams = {"method",        "cycles",   "minutes",
                                                     "until_stopped", "start_at", "then"};

Method queueCommand(const char *name, std::string (RemoteTarget::*operation)()) {
  // Like command(), but the operation reports a refusal as a text and the answer is the queue
  // instead of the status.
  return {name, true, {}, [operation](RemoteTarget &t, const Params &, RpcSession &) {
            return queueOutcome(t, (t.*operation)());
          }};
}

void addQueueMethods(std::vector<Method> &m) {
  m.push_back({"queue.get", false, {}, [](RemoteTarget &t, const Params &, RpcSession &) {
                 return queueOutcome(t, {});
               }});
  m.push_back({"queue.add", true, kQueueEntryParams,
               [](RemoteTarget &t, const Params &p, RpcSession &) -> Outcome {
                 // Rebuilding an object lets parameters sent by position go through the same
                 // reader as named ones: [1, 3] becomes {"method": 1, "cycles": 3}. Keys not given
                 // stay out, so the reader can tell them from given ones.
                 Json given = Json::object();
                 for (const char *key : kQueueEntryParams)
                   if (const Json *value = p.get(key))
                     given[key] = *value;
                 std::string why;
                 std::optional<QueueEntry> entry = queueEntryOfJson(given, why);
                 if (!entry)
                   return badParams(why);
                 return queueOutcome(t, t.queueAdd(std::move(*entry)));
               }});
  m.push_back({"queue.set",
               true,
               {"entries"},
               [](RemoteTarget &t, const Params &p, RpcSession &) -> Outcome {
                 const Json *given = p.get("entries");
                 if (!given || !given->is_array())
                   return badParams("entries must be a list of entries");
                 // All entries are read before the target is called, so one bad entry leaves the
                 // present queue as it was.
                 std::vector<QueueEntry> entries;
                 for (std::size_t i = 0; i < given->size(); ++i) {
                   std::string why;
                   std::optional<QueueEntry> entry = queueEntryOfJson((*given)[i], why);
                   // The message counts entries from 1, while queue.remove takes an index from 0.
                   if (!entry)
                     return badParams("entry " + std::to_string(i + 1) + ": " + why);
                   entries.push_back(std::move(*entry));
                 }
                 return queueOutcome(t, t.queueSet(std::move(entries)));
               }});
  m.push_back({"queue.remove",
               true,
               {"index"},
               [](RemoteTarget &t, const Params &p, RpcSession &) -> Outcome {
                 const auto index = integerOf(p.get("index"));
                 // The lower bound must be checked before the cast, since a negative number would
                 // become a huge std::size_t. Whether the index is within the queue is left to the
                 // target.
                 if (!index || *index < 0)
                   return badParams("index must be an entry's, from 0");
                 return queueOutcome(t, t.queueRemove(static_cast<std::size_t>(*index)));
               }});
  m.push_back(queueCommand("queue.clear", &RemoteTarget::queueClear));
  m.push_back(queueCommand("queue.start", &RemoteTarget::queueStart));
  m.push_back(queueCommand("queue.pause", &RemoteTarget::queuePause));
  m.push_back(queueCommand("queue.resume", &RemoteTarget::queueResume));
  m.push_back(queueCommand("queue.skip", &RemoteTarget::queueSkip));
}

// alarms
Outcome alarmsOf(RemoteTarget &t) {
  // Lists inactive alarms too, unlike the status, and is also the answer to alarm.set and
  // alarm.ack, so a client sees the result of its change.
  Json list = Json::array();
  for (const RemoteAlarm &alarm : t.alarms())
    list.push_back(alarmJson(alarm));
  return Json{{"alarms", std::move(list)}};
}

void addAlarmMethods(std::vector<Method> &m) {
  m.push_back({"alarm.get", false, {}, [](RemoteTarget &t, const Params &, RpcSession &) {
                 return alarmsOf(t);
               }});
  m.push_back({"alarm.set",
               true,
               {"name", "enabled", "limit"},
               [](RemoteTarget &t, const Params &p, RpcSession &) -> Outcome {
                 const Json *name = p.get("name");
                 if (!name || !name->is_string())
                   return badParams("name must be an alarm's name");
                 // Not given and given wrongly differ: a missing "enabled" passes, but a null is
                 // no boolean and is refused. The limit below is treated the same way.
                 const Json *enabled = p.get("enabled");
                 if (enabled && !enabled->is_boolean())
                   return badParams("enabled must be true or false");
                 const Json *limit = p.get("limit");
                 if (limit && !limit->is_number())
                   return badParams("limit must be a number");
                 // An empty optional tells the target that this part of the setting was not given.
                 // A whole number is taken as a limit too: 500 arrives as 500.0.
                 const std::string refused =
                     t.setAlarm(name->get<std::string>(),
                                enabled ? std::optional<bool>(enabled->get<bool>()) : std::nullopt,
                                limit ? std::optional<double>(limit->get<double>()) : std::nullopt);
                 if (!refused.empty())
                   return rpc::Error{rpc::kRefused, refused, {}};
                 return alarmsOf(t);
               }});
  m.push_back(
      {"alarm.ack", true, {"name"}, [](RemoteTarget &t, const Params &p, RpcSession &) -> Outcome {
         const Json *name = p.get("name");
         if (!name || !name->is_string())
           return badParams("name must be an alarm's name");
         const std::string refused = t.acknowledgeAlarm(name->get<std::string>());
         if (!refused.empty())
           return rpc::Error{rpc::kRefused, refused, {}};
         return alarmsOf(t);
       }});
}

std::vector<Method> makeMethods() {
  std::vector<Method> m;
  m.push_back({"status", false, {}, [](RemoteTarget &t, const Params &, RpcSession &) {
                 return statusOf(t);
               }});
  m.push_back({"methods", false, {}, [](RemoteTarget &t, const Params &, RpcSession &) -> Outcome {
                 return methodListJson(t.methods());
               }});
  m.push_back({"method.get",
               false,
               {"slot"},
               [](RemoteTarget &t, const Params &p, RpcSession &) -> Outcome {
                 // Stays empty when the slot is missing or null, which asks for the working
                 // method.
                 std::optional<int> slot;
                 if (const Json *given = p.get("slot"); given && !given->is_null()) {
                   const auto value = integerOf(given);
                   if (!value)
                     return badParams("slot must be an integer");
                   // Checked while the value is still a long long, before it is narrowed to int.
                   // Slots end at 9 because there are at most ten methods.
                   if (*value < 0 || *value > 9)
                     return badParams("no method in slot " + std::to_string(*value));
                   slot = static_cast<int>(*value);
                 }
                 const auto fields = t.method(slot);
                 // The target gives nothing only for a slot above the last one, so slot holds a
                 // value whenever this message is built.
                 if (!fields)
                   return badParams("no method in slot " + std::to_string(*slot));
                 return methodJson(*fields, slot);
               }});
  m.push_back({"method.select",
               true,
               {"slot", "number"},
               [](RemoteTarget &t, const Params &p, RpcSession &) { return selectMethod(t, p); }});
  m.push_back({"method.set", true, methodTextParams(),
               [](RemoteTarget &t, const Params &p, RpcSession &) { return setFields(t, p); },
               methodTextAliases()});
  m.push_back(command("run", &RemoteTarget::run));
  m.push_back(command("stop", &RemoteTarget::stop));
  m.push_back(command("rotation.start", &RemoteTarget::rotationStart));
  m.push_back(command("rotation.stop", &RemoteTarget::rotationStop));
  m.push_back({"direction.set",
               true,
               {"direction"},
               [](RemoteTarget &t, const Params &p, RpcSession &) -> Outcome {
                 // A missing direction, a value that is no string and an unknown word all become
                 // an empty optional and share one message.
                 const Json *given = p.get("direction");
                 const auto direction = given && given->is_string()
                                            ? directionNamed(given->get_ref<const std::string &>())
                                            : std::nullopt;
                 if (!direction)
                   return badParams("direction must be \"left\" or \"right\"");
                 return outcomeOf(t, t.setDirection(*direction));
               }});
  m.push_back(command("speed.next", &RemoteTarget::nextSpeed));
  m.push_back(command("fast", &RemoteTarget::fastRotation));
  m.push_back({"valve.step",
               true,
               {"valve"},
               [](RemoteTarget &t, const Params &p, RpcSession &) -> Outcome {
                 const auto valve = integerOf(p.get("valve"));
                 // Compared before the cast, so only 1 and 2 reach the target.
                 if (!valve || (*valve != 1 && *valve != 2))
                   return badParams("valve must be 1 or 2");
                 return outcomeOf(t, t.stepValve(static_cast<int>(*valve)));
               }});
  m.push_back({"output_mode.set",
               true,
               {"mode"},
               [](RemoteTarget &t, const Params &p, RpcSession &) -> Outcome {
                 const Json *given = p.get("mode");
                 const auto mode = given && given->is_string()
                                       ? outputModeNamed(given->get_ref<const std::string &>())
                                       : std::nullopt;
                 if (!mode)
                   return badParams("mode must be \"voltage\", \"speed\" or \"volume\"");
                 return outcomeOf(t, t.setOutputMode(*mode));
               }});
  m.push_back(command("config.write", &RemoteTarget::writeConfig));
  addDialogMethods(m);
  m.push_back(valveOperation("station.position.set", "position", &RemoteTarget::setValvePosition));
  m.push_back(
      valveOperation("station.positions.set", "positions", &RemoteTarget::setValvePositionCount));
  m.push_back({"station.volume.reset",
               true,
               {},
               [](RemoteTarget &t, const Params &, RpcSession &) -> Outcome {
                 const std::string refused = t.resetTotalVolume();
                 if (!refused.empty())
                   return badParams(refused);
                 return statusOf(t);
               }});
  m.push_back({"chart",
               false,
               {"width", "height"},
               [](RemoteTarget &t, const Params &p, RpcSession &) -> Outcome {
                 const auto width = integerOf(p.get("width"));
                 const auto height = integerOf(p.get("height"));
                 // The lower bound keeps the plot from turning inside out once the margins are
                 // taken off: a width of 100 leaves x from 35 to 85, a height of 100 leaves y from
                 // 10 to 90.
                 if (!width || !height || *width < 100 || *width > 8000 || *height < 100 ||
                     *height > 8000)
                   return badParams("width and height must be 100 to 8000");
                 // The window's margins around the plot: 35 left, 15 right; 10 above and below.
                 const auto chart =
                     t.chart(35, 10, static_cast<int>(*width) - 15, static_cast<int>(*height) - 10);
                 if (!chart)
                   return rpc::Error{rpc::kRefused, "no chart here", {}};
                 return chartJson(*chart);
               }});
  m.push_back({"web.url", false, {}, [](RemoteTarget &t, const Params &, RpcSession &s) -> Outcome {
                 // The token opens the page: it goes to the folder's own socket only.
                 if (!s.local)
                   return rpc::Error{rpc::kRefused,
                                     "the page's address is given over the control socket only",
                                     {}};
                 // An empty address means that no page is served, and is reported as an error so
                 // that a client never takes "" for an address.
                 const std::string url = t.webUrl();
                 if (url.empty())
                   return rpc::Error{
                       rpc::kRefused, "the program serves no page (start it with --http)", {}};
                 return Json(url);
               }});
  m.push_back(
      {"subscribe", false, {}, [](RemoteTarget &, const Params &, RpcSession &s) -> Outcome {
         // Only marks the session; the operation asks nothing of the target, so it also works
         // while a dialog is open.
         s.subscribed = true;
         return Json(true);
       }});
  addQueueMethods(m);
  // alarms
  addAlarmMethods(m);
  return m;
}

// Built on the first call and then shared by all requests; the entries hold no state of a request
// or a target, which are passed in on each run.
const std::vector<Method> &methods() {
  static const std::vector<Method> table = makeMethods();
  return table;
}

} // namespace

std::optional<std::string> RpcDispatcher::handle(std::string_view line, RpcSession &session) {
  auto parsed = rpc::parseRequest(line);
  // A line that is no valid request is answered at once, with whatever id the parser put in the
  // bad request.
  if (auto *bad = std::get_if<rpc::BadRequest>(&parsed))
    return rpc::errorLine(bad->id, bad->error);
  const rpc::Request &request = std::get<rpc::Request>(parsed);

  // The answer if the loop finds no entry of that name; any match overwrites it.
  Outcome outcome = rpc::errorOf(rpc::kMethodNotFound, request.method);
  for (const Method &method : methods()) {
    if (request.method != method.name)
      continue;
    // The parameters' names are checked before the dialog is, so an unknown parameter is reported
    // as such even while a dialog is open.
    auto params = Params::read(request.params, method.params, method.aliases);
    if (auto *error = std::get_if<rpc::Error>(&params))
      outcome = std::move(*error);
    else if (method.changes && target_.modalOpen())
      outcome = rpc::errorOf(rpc::kRefused);
    else {
      // Must come right before run, so that what the target records is put down to this sender. A
      // request refused above does not reach the target's record this way.
      target_.requestFrom(session.by, session.claimedBy);
      outcome = method.run(target_, std::get<Params>(params), session);
    }
    break;
  }
  // Tested only now because a notification is carried out like any request; it just gets no reply,
  // not even when it failed.
  if (request.notification)
    return std::nullopt;
  if (auto *error = std::get_if<rpc::Error>(&outcome))
    return rpc::errorLine(request.id, *error);
  return rpc::replyLine(request.id, std::get<Json>(outcome));
}

std::string RpcDispatcher::statusText() const {
  // The same JSON as the result of a status request, but bare, without a request's id around it.
  return rpc::dump(statusJson(target_.status(), target_.modalOpen()));
}

// alarms
std::string RpcDispatcher::activeAlarmsText() const {
  std::vector<RemoteAlarm> active;
  // alarms() gives every alarm, and activeAlarmsJson does not filter, so the inactive ones are
  // dropped here. The list is a temporary of our own, so its elements can be moved out. With none
  // active the text is an empty list.
  for (RemoteAlarm &alarm : target_.alarms())
    if (alarm.active)
      active.push_back(std::move(alarm));
  return rpc::dump(activeAlarmsJson(active));
}

} // namespace tavelor
