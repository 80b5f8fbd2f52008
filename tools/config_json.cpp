/*
 * Turns a configuration image into JSON and reads such JSON back. Export writes the stored values
 * unclamped, with the bytes behind each text's zero as hex, so that leftovers in a field survive
 * the trip. Import first limits the nesting, then parses while refusing duplicate keys, then fills
 * an image through readImage and its helpers. Those helpers report a problem by throwing
 * ImportError, which importConfigJson turns into the outcome's error. Broken table rules do not
 * stop an import; they become warnings.
 */
#include "config_json.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "config_faults.h"
#include "factor_text.h"
#include "json_depth.h"
#include "method_fields.h"
#include "model/latin1_text.h"
#include "model/number_text.h"

namespace tavelor {
namespace {

using OrderedJson = nlohmann::ordered_json;
using Json = nlohmann::json;

// ---- export ----

// The text up to its zero, or the whole buffer when it has none.
template <std::size_t N> std::string_view storedText(const TextField<N> &field) {
  // The bound N stops the scan in a field without a zero. The returned view points into the field
  // and is valid only as long as the field is.
  std::size_t n = 0;
  while (n < N && field.b[n] != '\0')
    ++n;
  return std::string_view(field.b.data(), n);
}

// The bytes after the text's zero, without the zeros that end them.
template <std::size_t N> std::string afterZeroHex(const TextField<N> &field) {
  const std::size_t text = storedText(field).size();
  // True when there is no zero or when it is the last byte. Leaving here also keeps the unsigned
  // subtraction below from wrapping.
  if (text + 1 >= N)
    return {};
  // Zeros between other bytes stay. With N = 8 and the bytes a b 0 x 0 y 0 0, text is 2 and end
  // drops to 6, so the three bytes x 0 y are written.
  std::size_t end = N;
  while (end > text + 1 && field.b[end - 1] == '\0')
    --end;
  const auto *bytes = reinterpret_cast<const std::uint8_t *>(field.b.data());
  return hexBytes(bytes + text + 1, end - text - 1);
}

// Import takes the value from "hex" when both are present; "text" is there for people to read.
OrderedJson factorJson(Real6 factor) {
  return OrderedJson{{"hex", factor.hex()}, {"text", exactFactorText(factor)}};
}

OrderedJson slotJson(const MethodTable &table, int slot) {
  const auto index = static_cast<std::size_t>(slot);
  const MethodRecord &method = table.methods[index];
  OrderedJson out;
  out["slot"] = slot;
  // A free slot has no method number, and the subtraction would go negative for it.
  if (slot <= usedIndexes(table).lastIndex)
    out["method"] = usedIndexes(table).lastIndex - slot;
  else
    out["method"] = nullptr;
  out["name"] = latin1ToUtf8(storedText(table.names[index]));
  out["direction"] = method.direction.get();
  out["outputMode"] = method.outputMode.get();
  // Tails are gathered apart and added last, because the ordered JSON keeps the order of
  // insertion; a slot without tails gets no "afterZero" at all.
  OrderedJson after = OrderedJson::object();
  if (std::string tail = afterZeroHex(table.names[index]); !tail.empty())
    after["name"] = tail;
  for (const MethodTextField &field : kMethodTextFields) {
    out[field.key] = latin1ToUtf8(storedText(method.*field.member));
    if (std::string tail = afterZeroHex(method.*field.member); !tail.empty())
      after[field.key] = tail;
  }
  if (!after.empty())
    out["afterZero"] = after;
  return out;
}

// ---- import ----

struct ImportError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Being noreturn, it lets the checks below go straight on to use the value they have just tested.
[[noreturn]] void fail(const std::string &message) { throw ImportError(message); }

void allowOnly(const Json &object, const std::string &where, std::set<std::string> keys) {
  for (const auto &item : object.items())
    if (keys.count(item.key()) == 0)
      fail(where + ": unknown key \"" + item.key() + "\"");
}

// The reference points into the parsed document, so it must not outlive it.
const Json &member(const Json &object, const std::string &where, const char *key) {
  const auto it = object.find(key);
  if (it == object.end())
    fail(where + ": \"" + key + "\" is missing");
  return *it;
}

// Expects low to be at most 0 and high at least 0, since the unsigned branch tests only the upper
// end.
long long integerIn(const Json &value, const std::string &where, long long low, long long high) {
  const std::string range =
      where + " must be from " + std::to_string(low) + " to " + std::to_string(high);
  if (!value.is_number_integer())
    fail(where + " must be a whole number");
  // The parser keeps every number from 0 up as unsigned.
  if (value.is_number_unsigned()) {
    // Compared before the cast: 18446744073709551615 would turn into -1 and pass a range that
    // starts at -32768.
    const auto v = value.get<unsigned long long>();
    if (v > static_cast<unsigned long long>(high))
      fail(range);
    return static_cast<long long>(v);
  }
  const auto v = value.get<long long>();
  if (v < low || v > high)
    fail(range);
  return v;
}

std::string stringAt(const Json &value, const std::string &where) {
  if (!value.is_string())
    fail(where + " must be a text");
  return value.get<std::string>();
}

std::vector<std::uint8_t> hexAt(const Json &value, const std::string &where) {
  const std::optional<std::vector<std::uint8_t>> bytes = parseHexBytes(stringAt(value, where));
  if (!bytes)
    fail(where + " must be hexadecimal bytes, two digits each");
  return *bytes;
}

template <std::size_t N>
void readText(const Json &value, const Json *after, const std::string &where, const char *key,
              TextField<N> &field) {
  const std::string path = where + "." + key;
  // Lengths are measured after the conversion, because a character such as é takes two bytes in
  // UTF-8 but only one in the field.
  const std::optional<std::string> bytes = utf8ToLatin1(stringAt(value, path));
  if (!bytes)
    fail(path + " holds a character that has no 8-bit code");
  if (bytes->find('\0') != std::string::npos)
    fail(path + " holds a zero character; a text ends at its zero");
  // Exactly N characters are let through, which is how a field without a zero comes back from its
  // export. In a used slot imageFaults then warns about it.
  if (bytes->size() > N)
    fail(path + " is " + std::to_string(bytes->size()) + " characters long; its field holds " +
         std::to_string(N) + " bytes");

  // Clearing the whole field first restores the end zeros that afterZeroHex leaves out.
  field.b.fill('\0');
  std::copy(bytes->begin(), bytes->end(), field.b.begin());
  if (after == nullptr || !after->contains(key))
    return;
  const std::string tailPath = where + ".afterZero." + key;
  const std::vector<std::uint8_t> tail = hexAt(after->at(key), tailPath);
  // A text that fills its whole field (no zero) leaves no room after it.
  const std::size_t room = bytes->size() < N ? N - bytes->size() - 1 : 0;
  if (tail.size() > room)
    fail(tailPath + " holds " + std::to_string(tail.size()) + " bytes; " + std::to_string(room) +
         " fit after the text");
  std::copy(tail.begin(), tail.end(),
            field.b.begin() + static_cast<std::ptrdiff_t>(bytes->size() + 1));
}

// Writes into the table as it reads, so a failure can leave a slot half filled; readImage's local
// image is then dropped with it.
void readSlot(const Json &value, int slot, MethodTable &table) {
  const std::string where = "slots[" + std::to_string(slot) + "]";
  if (!value.is_object())
    fail(where + " must be an object");
  // "method" is accepted because the export writes it, but its value is not read: the number
  // follows from lastIndex and the slot.
  std::set<std::string> keys{"slot", "method", "name", "direction", "outputMode", "afterZero"};
  for (const MethodTextField &field : kMethodTextFields)
    keys.insert(field.key);
  allowOnly(value, where, keys);

  // The position in the list is the slot; a "slot" that says otherwise means the list was
  // rearranged by hand, and guessing which was meant could swap methods.
  if (value.contains("slot") && integerIn(value["slot"], where + ".slot", 0, 255) != slot)
    fail(where + ".slot says " + value["slot"].dump() + "; the slots must stay in order");

  const Json *after = nullptr;
  if (value.contains("afterZero")) {
    after = &value["afterZero"];
    if (!after->is_object())
      fail(where + ".afterZero must be an object");
    std::set<std::string> afterKeys{"name"};
    for (const MethodTextField &field : kMethodTextFields)
      afterKeys.insert(field.key);
    // A misspelled key would otherwise lose its bytes without a word.
    allowOnly(*after, where + ".afterZero", afterKeys);
  }

  const auto index = static_cast<std::size_t>(slot);
  MethodRecord &method = table.methods[index];
  // Numbers that are no known direction or mode are kept, so a faulty configuration can be
  // exported and imported again; a direction of 5 in a used slot ends as a warning from
  // imageFaults.
  method.direction.set(static_cast<Direction>(
      integerIn(member(value, where, "direction"), where + ".direction", -32768, 32767)));
  method.outputMode.set(static_cast<OutputMode>(
      integerIn(member(value, where, "outputMode"), where + ".outputMode", -32768, 32767)));
  readText(member(value, where, "name"), after, where, "name", table.names[index]);
  for (const MethodTextField &field : kMethodTextFields)
    readText(member(value, where, field.key), after, where, field.key, method.*field.member);
}

// The bytes decide when both forms are given, and the text is then only compared with them. Text
// alone is converted and must be a number.
Real6 readFactor(const Json &value, const char *name, std::vector<std::string> &warnings) {
  const std::string where = name;
  if (!value.is_object())
    fail(where + " must be an object with \"hex\" and/or \"text\"");
  allowOnly(value, where, {"hex", "text"});
  std::optional<std::string> text;
  if (value.contains("text"))
    text = stringAt(value["text"], where + ".text");

  if (value.contains("hex")) {
    const std::vector<std::uint8_t> bytes = hexAt(value["hex"], where + ".hex");
    if (bytes.size() != 6)
      fail(where + ".hex holds " + std::to_string(bytes.size()) + " bytes; a factor has 6");
    Real6::Bytes six{};
    std::copy(bytes.begin(), bytes.end(), six.begin());
    const Real6 factor = Real6::fromBytes(six);
    // Someone who edits the text and leaves the bytes gets the bytes; say so.
    if (text && *text != exactFactorText(factor)) {
      // A text written differently is accepted silently if it converts to the same bytes; one that
      // does not convert at all gets the warning too.
      const RealConversion read = textToReal(*text);
      if (read.errorPos != 0 || read.value.bytes() != factor.bytes())
        warnings.push_back(where + ": the text \"" + *text + "\" is not the value of the bytes " +
                           factor.hex() + "; the bytes are taken");
    }
    return factor;
  }
  if (!text)
    fail(where + " needs \"hex\" or \"text\"");
  const RealConversion read = textToReal(*text);
  if (read.errorPos != 0)
    fail(where + ".text \"" + *text + "\" is not a number (stopped at character " +
         std::to_string(read.errorPos) + ")");
  return read.value;
}

ConfigImage readImage(const Json &doc, std::vector<std::string> &warnings) {
  if (!doc.is_object())
    fail("the JSON must be an object");
  allowOnly(doc, "the JSON",
            {"format", "version", "lastIndex", "currentIndex", "port", "speedFactor",
             "volumeFactor", "slots"});
  // A value of another type compares unequal as well, so it ends in the same message.
  if (member(doc, "the JSON", "format") != kJsonFormatName)
    fail("\"format\" must be \"" + std::string(kJsonFormatName) + "\"");
  if (member(doc, "the JSON", "version") != kJsonFormatVersion)
    fail("\"version\" " + doc["version"].dump() + " is not known; this tool reads version " +
         std::to_string(kJsonFormatVersion));

  // Slots the JSON leaves out are free slots of zero bytes.
  ConfigImage image{};
  MethodTable &table = image.table;
  // The full byte range is allowed here, so an index of 200 is stored as given and reported later
  // as a warning. The range check makes the narrowing cast lossless.
  table.lastIndex = static_cast<std::uint8_t>(
      integerIn(member(doc, "the JSON", "lastIndex"), "lastIndex", 0, 255));
  table.currentIndex = static_cast<std::uint8_t>(
      integerIn(member(doc, "the JSON", "currentIndex"), "currentIndex", 0, 255));
  image.settings.port.set(
      static_cast<std::uint16_t>(integerIn(member(doc, "the JSON", "port"), "port", 0, 65535)));
  image.settings.speedFactor =
      readFactor(member(doc, "the JSON", "speedFactor"), "speedFactor", warnings);
  image.settings.volumeFactor =
      readFactor(member(doc, "the JSON", "volumeFactor"), "volumeFactor", warnings);

  const Json &slots = member(doc, "the JSON", "slots");
  if (!slots.is_array() || slots.empty() || slots.size() > kMethodSlots)
    fail("\"slots\" must be a list of 1 to 10 slots");
  // Keys inside a slot are checked only now, so a fault at the top level is reported before any
  // fault in a slot.
  for (std::size_t i = 0; i < slots.size(); ++i)
    readSlot(slots[i], static_cast<int>(i), table);
  return image;
}

} // namespace

nlohmann::ordered_json exportConfigJson(const ConfigImage &image) {
  const MethodTable &table = image.table;
  OrderedJson out;
  out["format"] = kJsonFormatName;
  out["version"] = kJsonFormatVersion;
  out["lastIndex"] = table.lastIndex;
  out["currentIndex"] = table.currentIndex;
  out["port"] = image.settings.port.get();
  out["speedFactor"] = factorJson(image.settings.speedFactor);
  out["volumeFactor"] = factorJson(image.settings.volumeFactor);
  OrderedJson slots = OrderedJson::array();
  // Free slots are written too, since they may hold leftover bytes that the import should put
  // back.
  for (int slot = 0; slot < kMethodSlots; ++slot)
    slots.push_back(slotJson(table, slot));
  out["slots"] = slots;
  return out;
}

// The outcome holds either an image, perhaps with warnings, or an error without any.
ImportOutcome importConfigJson(std::string_view jsonText) {
  ImportOutcome outcome;
  // Works on the raw text, so a document nested too deeply is refused before the parser builds
  // anything from it.
  if (nestsDeeperThan(jsonText, kMaxJsonDepth)) {
    outcome.error = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    return outcome;
  }
  try {
    // The parser keeps the last of two equal keys; which one the writer meant is unknown.
    std::vector<std::set<std::string>> objects;
    // Keeps one set of keys for each object still open, the innermost last. {"a":{"a":1}} passes
    // because the two keys land in different sets, while {"a":1,"a":2} fails at the second insert.
    // Arrays need no set, as they have no keys of their own.
    const Json::parser_callback_t refuseDuplicates = [&objects](int, Json::parse_event_t event,
                                                                Json &parsed) {
      if (event == Json::parse_event_t::object_start)
        objects.emplace_back();
      else if (event == Json::parse_event_t::object_end && !objects.empty())
        objects.pop_back();
      else if (event == Json::parse_event_t::key && !objects.empty() &&
               !objects.back().insert(parsed.get<std::string>()).second)
        fail("the key \"" + parsed.get<std::string>() + "\" appears twice in one object");
      return true;
    };
    const Json doc = Json::parse(jsonText.begin(), jsonText.end(), refuseDuplicates);
    outcome.image = readImage(doc, outcome.warnings);
  } catch (const ImportError &error) {
    outcome.error = error.what();
  } catch (const nlohmann::json::exception &error) {
    // "[json.exception.parse_error.101] parse error at line 2, column 3: ..." without its tag
    const std::string what = error.what();
    // The 2 skips the bracket and the space; a message without a tag is passed on whole.
    const std::size_t tagEnd = what.find("] ");
    outcome.error = tagEnd == std::string::npos ? what : what.substr(tagEnd + 2);
  }
  // readImage may have added factor warnings before it threw, and they would describe an image
  // that does not exist.
  if (!outcome.image) {
    outcome.warnings.clear();
    return outcome;
  }
  // Runs after the image is complete, because the rules link values that are read separately, such
  // as the indexes and the slots they put in use.
  for (std::string &fault : imageFaults(*outcome.image))
    outcome.warnings.push_back(std::move(fault));
  return outcome;
}

} // namespace tavelor
