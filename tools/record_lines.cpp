/*
 * Takes a record line by line and lets through only lines that hold an event. Each line is tested
 * for length, then for nesting, and only then parsed and checked field by field; the first fault
 * found is the one told. A good line goes to the sink together with its parsed form, a bad one is
 * told and counted, and reading goes on. A sink can therefore rely on "t", "ms" and "event" being
 * there with the right types.
 */
#include "record_lines.h"

#include <cmath>
#include <istream>
#include <ostream>

#include "json_depth.h"
#include "model/message_text.h"
#include "model/run_names.h"

namespace tavelor {
namespace {

// A record line is a few hundred bytes; a far longer one is no event, and is not kept whole.
constexpr std::size_t kMaxLineBytes = 1 << 20;

// Whether `s` has `n` decimal digits from `at` on whose value lies in low..high, both included.
// Signs and spaces are refused, and a string that is too short gives false: in "2026-12", two
// digits at 5 give 12.
bool digitsAt(std::string_view s, std::size_t at, std::size_t n, int low, int high) {
  if (at + n > s.size())
    return false;
  int value = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9')
      return false;
    value = value * 10 + (s[i] - '0');
  }
  return value >= low && value <= high;
}

// Null when the key is absent or holds a whole number from 0 to kMaxRecordCount; else the end of a
// sentence that damage() begins with the key. Both -1 and 2.5 are "not a count".
const char *countFault(const nlohmann::json &event, const char *key) {
  const auto it = event.find(key);
  if (it == event.end())
    return nullptr;
  // The parser keeps every whole number from 0 up as unsigned.
  if (!it->is_number_unsigned())
    return "is not a count";
  if (it->get<unsigned long long>() > static_cast<unsigned long long>(kMaxRecordCount))
    return "is too large";
  return nullptr;
}

bool finiteNumberOrAbsent(const nlohmann::json &event, const char *key) {
  const auto it = event.find(key);
  return it == event.end() || (it->is_number() && std::isfinite(it->get<double>()));
}

// Empty when `event` is an event; else why not.
std::string damage(const nlohmann::json &event) {
  // The parser is told not to throw and marks bad input as discarded; an empty line ends here too.
  if (event.is_discarded())
    return "not JSON";
  if (!event.is_object())
    return "not a JSON object";
  const auto t = event.find("t");
  if (t == event.end() || !t->is_string())
    return "no \"t\"";
  if (!isRecordTime(t->get_ref<const std::string &>()))
    return "\"t\" is not a time";
  const auto ms = event.find("ms");
  if (ms == event.end() || !ms->is_number())
    return "no \"ms\"";
  if (!std::isfinite(ms->get<double>()) || ms->get<double>() < 0)
    return "\"ms\" is not a time since the start";
  const auto kind = event.find("event");
  if (kind == event.end() || !kind->is_string())
    return "no \"event\"";
  // The keys the summary counts with.
  for (const RecordField field : {RecordField::kLost, RecordField::kCycles}) {
    const std::string key(recordFieldName(field));
    if (const char *fault = countFault(event, key.c_str()))
      return "\"" + key + "\" " + fault;
  }
  for (const RecordField field :
       {RecordField::kVolumeMl, RecordField::kLateMs, RecordField::kHandMl}) {
    const std::string key(recordFieldName(field));
    if (!finiteNumberOrAbsent(event, key.c_str()))
      return "\"" + key + "\" is not a number";
  }
  return {};
}

} // namespace

// Each part is checked against its own range alone: day 31 passes in any month, and second 60 is
// allowed for a leap second. The least size of 20, 19 for date and time and one for the zone,
// keeps the fixed indexes inside the string.
bool isRecordTime(std::string_view s) {
  // 2026-12-23T18:31:22, then an optional fraction, then Z or +hh:mm / -hh:mm
  if (s.size() < 20 || !digitsAt(s, 0, 4, 0, 9999) || s[4] != '-' || !digitsAt(s, 5, 2, 1, 12) ||
      s[7] != '-' || !digitsAt(s, 8, 2, 1, 31) || s[10] != 'T' || !digitsAt(s, 11, 2, 0, 23) ||
      s[13] != ':' || !digitsAt(s, 14, 2, 0, 59) || s[16] != ':' || !digitsAt(s, 17, 2, 0, 60))
    return false;
  std::size_t at = 19;
  if (s[at] == '.') {
    const std::size_t first = ++at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9')
      ++at;
    // A point needs 1 to 9 digits after it: in ".123Z" first is 20 and `at` stops at 23, which
    // makes 3.
    if (at == first || at - first > 9)
      return false;
  }
  // All that is left must be the zone, so text after it is refused as well.
  const std::string_view zone = s.substr(at);
  if (zone == "Z")
    return true;
  return zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && digitsAt(zone, 1, 2, 0, 23) &&
         zone[3] == ':' && digitsAt(zone, 4, 2, 0, 59);
}

RecordReadCounts readRecordEvents(std::istream &in, const std::string &name, std::ostream &err,
                                  const RecordEventSink &onEvent) {
  RecordReadCounts counts;
  const std::string shownName = messageText(name);
  std::string line;
  // The number goes up for refused lines too, so it is the line's place in the file.
  for (long long number = 1; std::getline(in, line); ++number) {
    std::string why;
    nlohmann::json event;
    if (line.size() > kMaxLineBytes)
      why = "longer than any event";
    else if (nestsDeeperThan(line, kMaxJsonDepth))
      why = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    else
      why = damage(event = nlohmann::json::parse(line, nullptr, false));
    // An empty reason marks a good line.
    if (!why.empty()) {
      err << "tavelor-record: " << shownName << ':' << number << ": damaged line ("
          << messageText(why) << ")\n";
      ++counts.refused;
      continue;
    }
    ++counts.events;
    onEvent(event, line, number);
  }
  return counts;
}

} // namespace tavelor
