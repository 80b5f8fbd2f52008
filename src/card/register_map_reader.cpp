/*
 * Reads a JSON register map and either returns a complete `ModbusMap` or a single message about
 * the first problem met. Small field readers check presence, type and range and throw a `Refusal`;
 * the section readers build on them, and `parseModbusMap` catches the refusal and turns it into
 * text. Sections are read in a fixed order, since later ones are checked against the analog
 * output, the lines and the mask-write flag already read. A refused map is never handed out half
 * filled.
 */
#include "card/register_map_reader.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string_view>

namespace tavelor {

namespace {

using nlohmann::json;

// A refusal on its way out of the checks: the field and the reason.
struct Refusal {
  // The dotted path from the root, such as `analog.at_0v` or `watchdog.writes[2].values[0]`.
  std::string field;
  std::string reason;
};

// An empty parent stands for the root object, whose fields are named without a leading dot.
std::string join(const std::string &parent, const std::string &key) {
  return parent.empty() ? key : parent + "." + key;
}

// `object` must already be known to be an object. The first key outside the list ends the reading,
// so each new map field has to be added to its caller's list too.
void onlyKnown(const json &object, const std::string &at,
               std::initializer_list<std::string_view> known) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    bool found = false;
    for (const std::string_view name : known)
      found = found || it.key() == name;
    if (!found)
      throw Refusal{join(at, it.key()), "not a field of a map"};
  }
}

// The result refers into `parent` and is valid only as long as the parsed document lives.
const json &objectAt(const json &parent, const std::string &at, const std::string &key) {
  const auto it = parent.find(key);
  if (it == parent.end())
    throw Refusal{join(at, key), "missing"};
  if (!it->is_object())
    throw Refusal{join(at, key), "must be an object"};
  return *it;
}

long long integerAt(const json &value, const std::string &field, long long least, long long most) {
  // The test looks at how the number is written: 3 passes, while 3.0 is a floating-point number in
  // JSON terms and is refused.
  if (!value.is_number_integer())
    throw Refusal{field, "must be a whole number"};
  const auto n = value.get<long long>();
  // Both bounds are inclusive. Callers narrow the result to smaller types without another check,
  // so the range they pass must fit the type they cast to.
  if (n < least || n > most)
    throw Refusal{field, std::to_string(n) + " is not within " + std::to_string(least) + ".." +
                             std::to_string(most)};
  return n;
}

long long integerField(const json &parent, const std::string &at, const std::string &key,
                       long long least, long long most) {
  const auto it = parent.find(key);
  if (it == parent.end())
    throw Refusal{join(at, key), "missing"};
  return integerAt(*it, join(at, key), least, most);
}

double numberField(const json &parent, const std::string &at, const std::string &key) {
  const auto it = parent.find(key);
  if (it == parent.end())
    throw Refusal{join(at, key), "missing"};
  // Whole numbers pass as well as fractions. The type test stands first because `get<double>`
  // throws on a value such as a string.
  if (!it->is_number() || !std::isfinite(it->get<double>()))
    throw Refusal{join(at, key), "must be a number"};
  return it->get<double>();
}

// An empty `fallback` makes the field mandatory; otherwise an absent field takes the fallback. A
// field that is present but not a boolean is refused in both cases.
bool boolField(const json &parent, const std::string &at, const std::string &key,
               std::optional<bool> fallback) {
  const auto it = parent.find(key);
  if (it == parent.end()) {
    if (!fallback)
      throw Refusal{join(at, key), "missing"};
    return *fallback;
  }
  if (!it->is_boolean())
    throw Refusal{join(at, key), "must be true or false"};
  return it->get<bool>();
}

std::string textField(const json &parent, const std::string &at, const std::string &key) {
  const auto it = parent.find(key);
  if (it == parent.end())
    throw Refusal{join(at, key), "missing"};
  // An empty text is refused like a wrong type, so callers may rely on at least one character.
  if (!it->is_string() || it->get<std::string>().empty())
    throw Refusal{join(at, key), "must be a text, not an empty one"};
  return it->get<std::string>();
}

constexpr long long kLastAddress = 65535;

// "register", "type" and "word_order" of a value.
RegisterValue registerValue(const json &object, const std::string &at) {
  RegisterValue value;
  // The type is read before the address because the highest address allowed depends on how many
  // words the type takes.
  const std::string type = textField(object, at, "type");
  if (type == "u16")
    value.type = ValueType::kU16;
  else if (type == "s16")
    value.type = ValueType::kS16;
  else if (type == "u32")
    value.type = ValueType::kU32;
  else if (type == "s32")
    value.type = ValueType::kS32;
  else if (type == "f32")
    value.type = ValueType::kF32;
  else
    throw Refusal{join(at, "type"), "\"" + type + "\" is not u16, s16, u32, s32 or f32"};
  // The last word must also lie within the address space: a u16 may sit at 65535, but a u32 at
  // 65534 at most, since its second word takes 65535.
  value.address = static_cast<int>(
      integerField(object, at, "register", 0, kLastAddress - (wordCount(value.type) - 1)));
  if (object.contains("word_order")) {
    // An order given for a one-word type is refused instead of ignored, as it suggests that the
    // type itself is mistaken.
    if (wordCount(value.type) == 1)
      throw Refusal{join(at, "word_order"), "a " + type + " has one word"};
    const std::string order = textField(object, at, "word_order");
    if (order == "high_first")
      value.order = WordOrder::kHighFirst;
    else if (order == "low_first")
      value.order = WordOrder::kLowFirst;
    else
      throw Refusal{join(at, "word_order"), "\"" + order + "\" is not high_first or low_first"};
  } else if (wordCount(value.type) == 2) {
    // There is no silent default for two words: a wrong order would still decode to a number, only
    // a very different one.
    throw Refusal{join(at, "word_order"), "missing: a " + type + " has two words"};
  }
  return value;
}

// An f32 at register 100 covers 100 and 101, so both addresses count as taken.
bool overlaps(const RegisterValue &value, int address) {
  return address >= value.address && address < value.address + wordCount(value.type);
}

// Besides reading the fields, this establishes what `analogRequest` depends on: both ends of the
// range can be encoded, and so can every count between them.
AnalogOutput analogOutput(const json &root) {
  const std::string at = "analog";
  const json &object = objectAt(root, "", at);
  onlyKnown(object, at, {"register", "type", "word_order", "at_0v", "at_5v"});
  AnalogOutput analog;
  analog.value = registerValue(object, at);
  analog.at0V = numberField(object, at, "at_0v");
  analog.at5V = numberField(object, at, "at_5v");
  const char *volts[] = {"at_0v", "at_5v"};
  const double values[] = {analog.at0V, analog.at5V};
  for (std::size_t i = 0; i < 2; ++i)
    if (!encodeValue(analog.value, values[i]))
      throw Refusal{join(at, volts[i]), "the device value for " + std::string(i ? "5" : "0") +
                                            " V does not fit its type"};
  // The encoded words are compared, not the numbers. For a u16, 0.2 and 0.4 both round to 0 and
  // are refused, although they differ as doubles.
  if (encodeValue(analog.value, analog.at0V) == encodeValue(analog.value, analog.at5V))
    throw Refusal{join(at, "at_5v"), "0 V and 5 V give the device the same value"};
  return analog;
}

// The order is that of `ModbusMap::lines` and so of the control byte's bits; reordering the names
// would swap outputs.
constexpr const char *kLineNames[4] = {"direction", "rotation", "valve1", "valve2"};

// All four lines are required. The analog output must be read beforehand, as a line may not share
// its registers.
std::array<LineOutput, 4> lineOutputs(const json &root, const AnalogOutput &analog) {
  const json &object = objectAt(root, "", "lines");
  onlyKnown(object, "lines", {kLineNames[0], kLineNames[1], kLineNames[2], kLineNames[3]});
  std::array<LineOutput, 4> lines{};
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string at = join("lines", kLineNames[i]);
    const json &line = objectAt(object, "lines", kLineNames[i]);
    LineOutput &out = lines[i];
    if (line.contains("coil")) {
      // Once `coil` is present, `register` and `bit` count as unknown fields, so a line cannot
      // name both kinds of output.
      onlyKnown(line, at, {"coil"});
      out.address = static_cast<int>(integerField(line, at, "coil", 0, kLastAddress));
    } else if (line.contains("register")) {
      onlyKnown(line, at, {"register", "bit"});
      out.coil = false;
      out.address = static_cast<int>(integerField(line, at, "register", 0, kLastAddress));
      out.bit = static_cast<int>(integerField(line, at, "bit", 0, 15));
      // Only register lines need this test: coils have an address space of their own, so coil 100
      // and register 100 do not collide.
      if (overlaps(analog.value, out.address))
        throw Refusal{join(at, "register"), "the analog output's register"};
    } else {
      throw Refusal{at, "needs a coil, or a register and a bit"};
    }
    // Equality covers kind, address and bit. Two lines may share a register with different bits,
    // while two coils with one address are equal because `bit` stays 0 for both.
    for (std::size_t j = 0; j < i; ++j)
      if (lines[j] == out)
        throw Refusal{at, std::string("the same output as lines.") + kLineNames[j]};
  }
  return lines;
}

// Needs `map.lines` and `map.maskWrite` to be set already. Each register holding lines is
// collected once, and the entries are then matched against that list in both directions.
std::vector<RegisterWords> otherBits(const json &root, const ModbusMap &map) {
  std::vector<int> registers;
  for (const LineOutput &line : map.lines)
    if (!line.coil &&
        std::find(registers.begin(), registers.end(), line.address) == registers.end())
      registers.push_back(line.address);
  const auto it = root.find("other_bits");
  // Where no whole-register write will take place the field would have no effect, so its presence
  // is refused and its absence is the normal case.
  if (map.maskWrite || registers.empty()) {
    if (it != root.end())
      throw Refusal{"other_bits",
                    map.maskWrite ? "not used with mask_write" : "no line is a register's bit"};
    return {};
  }
  if (it == root.end() || !it->is_array())
    throw Refusal{"other_bits", "needed without mask_write: a list of the line registers' "
                                "other bits"};
  std::vector<RegisterWords> others;
  for (std::size_t k = 0; k < it->size(); ++k) {
    const std::string at = "other_bits[" + std::to_string(k) + "]";
    const json &entry = (*it)[k];
    if (!entry.is_object())
      throw Refusal{at, "must be an object"};
    onlyKnown(entry, at, {"register", "value"});
    const int address = static_cast<int>(integerField(entry, at, "register", 0, kLastAddress));
    const auto value = static_cast<std::uint16_t>(integerField(entry, at, "value", 0, 0xFFFF));
    if (std::find(registers.begin(), registers.end(), address) == registers.end())
      throw Refusal{join(at, "register"), "holds no line"};
    for (const RegisterWords &before : others)
      if (before.address == address)
        throw Refusal{join(at, "register"), "given twice"};
    // With a line on bit 3, a value of 0x0008 is refused, while 0x0010 passes because bit 4
    // belongs to no line.
    for (const LineOutput &line : map.lines)
      if (!line.coil && line.address == address && ((value >> line.bit) & 1u) != 0)
        throw Refusal{join(at, "value"),
                      "sets bit " + std::to_string(line.bit) + ", a line's, which starts low"};
    others.push_back({address, {value}});
  }
  // The loop above ruled out foreign and repeated registers; this rules out missing ones. Together
  // they leave exactly one entry for each line register, so `otherBitsOf` finds its value.
  for (const int address : registers)
    if (std::none_of(others.begin(), others.end(),
                     [address](const RegisterWords &o) { return o.address == address; }))
      throw Refusal{"other_bits", "register " + std::to_string(address) + " is missing"};
  return others;
}

// Without the section `map.probe` stays empty. The encoding at the end is only a test that the
// expected value can occur in that type; its words are discarded.
void readProbe(const json &root, ModbusMap &map) {
  if (!root.contains("probe"))
    return;
  const json &object = objectAt(root, "", "probe");
  onlyKnown(object, "probe", {"register", "type", "word_order", "value"});
  map.probe = registerValue(object, "probe");
  map.probeValue = numberField(object, "probe", "value");
  if (!encodeValue(*map.probe, map.probeValue))
    throw Refusal{"probe.value", "does not fit its type"};
}

// Without the section the timeout stays 0 and the write list empty. A section that is present must
// have a timeout of at least 1 ms, so 0 keeps its meaning of no watchdog.
void readWatchdog(const json &root, ModbusMap &map) {
  if (!root.contains("watchdog"))
    return;
  const json &object = objectAt(root, "", "watchdog");
  onlyKnown(object, "watchdog", {"timeout_ms", "writes"});
  map.watchdogTimeout =
      std::chrono::milliseconds(integerField(object, "watchdog", "timeout_ms", 1, 600000));
  const auto it = object.find("writes");
  if (it == object.end() || !it->is_array() || it->empty())
    throw Refusal{"watchdog.writes", "needs a list of writes, not an empty one"};
  for (std::size_t k = 0; k < it->size(); ++k) {
    const std::string at = "watchdog.writes[" + std::to_string(k) + "]";
    const json &entry = (*it)[k];
    if (!entry.is_object())
      throw Refusal{at, "must be an object"};
    onlyKnown(entry, at, {"register", "values"});
    RegisterWords write;
    write.address = static_cast<int>(integerField(entry, at, "register", 0, kLastAddress));
    const auto values = entry.find("values");
    // 123 registers are as many as one write request carries.
    if (values == entry.end() || !values->is_array() || values->empty() || values->size() > 123)
      throw Refusal{join(at, "values"), "needs 1 to 123 register values"};
    // Six values from register 65530 end exactly at 65535 and pass; a seventh would need 65536 and
    // is refused.
    if (write.address + static_cast<long long>(values->size()) - 1 > kLastAddress)
      throw Refusal{join(at, "values"), "run past register 65535"};
    for (std::size_t v = 0; v < values->size(); ++v)
      write.values.push_back(static_cast<std::uint16_t>(
          integerAt((*values)[v], join(at, "values") + "[" + std::to_string(v) + "]", 0, 0xFFFF)));
    // Entries are appended in the order of the file, which is the order in which they are to be
    // written.
    map.watchdog.push_back(std::move(write));
  }
}

// Fills the map section by section and throws at the first refusal, so the message names one field
// even when several are wrong.
ModbusMap checkedMap(const json &root) {
  if (!root.is_object())
    throw Refusal{"(the whole file)", "must be a JSON object"};
  onlyKnown(root, "",
            {"name", "verified", "unit", "analog", "lines", "mask_write", "other_bits", "probe",
             "watchdog", "keep_alive_ms", "valve_pulse_ms", "description"});
  ModbusMap map;
  map.name = textField(root, "", "name");
  // The description is checked for its type but not kept in the map.
  if (root.contains("description") && !root["description"].is_string())
    throw Refusal{"description", "must be a text"};
  // The field is mandatory although the struct has a default: the file has to say either true or
  // false.
  map.verified = boolField(root, "", "verified", std::nullopt);
  // 1..247 address a device; 255 is the unit id a TCP gateway's own device answers to.
  map.unit = static_cast<int>(integerField(root, "", "unit", 1, 255));
  if (map.unit > 247 && map.unit != 255)
    throw Refusal{"unit", std::to_string(map.unit) + " is not within 1..247, nor 255"};
  // The order matters from here: `lineOutputs` tests against the analog registers, and `otherBits`
  // needs both the lines and `maskWrite`.
  map.analog = analogOutput(root);
  map.lines = lineOutputs(root, map.analog);
  map.maskWrite = boolField(root, "", "mask_write", false);
  map.otherBits = otherBits(root, map);
  readProbe(root, map);
  readWatchdog(root, map);
  // Only 1 ms and more is accepted, so a `keepAlive` of 0 can only mean that the field is absent.
  if (root.contains("keep_alive_ms"))
    map.keepAlive = std::chrono::milliseconds(integerField(root, "", "keep_alive_ms", 1, 60000));
  // With a timeout of 1000 ms, a keep-alive of 999 passes and 1000 is refused: the device could
  // reach its timeout before the next read.
  if (map.watchdogTimeout.count() > 0 &&
      (map.keepAlive.count() == 0 || map.keepAlive >= map.watchdogTimeout))
    throw Refusal{"keep_alive_ms", "needed with a watchdog, and shorter than its timeout_ms"};
  if (root.contains("valve_pulse_ms")) {
    const double ms = numberField(root, "", "valve_pulse_ms");
    if (ms < 0.001 || ms > 1000)
      throw Refusal{"valve_pulse_ms", "must lie within 0.001..1000"};
    // Fractions of a millisecond are kept as whole microseconds: 2.5 becomes 2500. The lower limit
    // of 0.001 keeps the result at 1 or more.
    map.valvePulse = std::chrono::microseconds(std::llround(ms * 1000));
  }
  return map;
}

} // namespace

// `path` is used only in messages; nothing is opened here. A syntax error has no field to name, so
// it is reported apart from the refusals.
MapReading parseModbusMap(const std::string &text, const std::string &path) {
  json root;
  try {
    root = json::parse(text);
  } catch (const json::parse_error &error) {
    return {std::nullopt, path + ": not JSON: " + error.what()};
  }
  try {
    return {checkedMap(root), {}};
  } catch (const Refusal &refusal) {
    return {std::nullopt, path + ": " + refusal.field + ": " + refusal.reason};
  }
}

// An empty file is not a read failure: it yields an empty text, which the parser then reports as
// not being JSON.
MapReading readModbusMap(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return {std::nullopt, path + ": cannot be read"};
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad())
    return {std::nullopt, path + ": cannot be read"};
  return parseModbusMap(text.str(), path);
}

} // namespace tavelor
