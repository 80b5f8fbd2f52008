/*
 * Builds an event's JSON fields and writes them out as one stamped line. Each adding method
 * appends a comma, the name and the value to `fields_`, and also keeps the value in `values_`, so
 * that find need not parse the text. appendRecordLine puts the stamp, the kind and those fields
 * between braces; the fields' leading commas rely on the kind standing before them.
 */
#include "station/record_event.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "model/latin1_text.h"
#include "station/record_json.h"

namespace tavelor {

RecordEvent::RecordEvent(EventKind kind) : kind_(kind) {
  values_.reserve(8);
  fields_.reserve(160);
}

// A field added twice gives its first value. The pointer holds only until the next field is added,
// as `values_` may then move.
const RecordValue *RecordEvent::find(RecordField name) const {
  for (const RecordValue &value : values_)
    if (value.key == name)
      return &value;
  return nullptr;
}

void RecordEvent::key(RecordField name) {
  fields_.push_back(',');
  appendJsonUtf8(fields_, recordFieldName(name));
  fields_.push_back(':');
}

// `start` must be taken after key() and before the value is appended: in ,"index":3 it points at
// the 3, and only that is copied.
void RecordEvent::add(RecordField name, ValueType type, std::size_t start) {
  values_.push_back({name, type, fields_.substr(start)});
}

RecordEvent &RecordEvent::integer(RecordField name, std::int64_t value) {
  key(name);
  const std::size_t start = fields_.size();
  fields_ += std::to_string(value);
  add(name, ValueType::kInteger, start);
  return *this;
}

RecordEvent &RecordEvent::fixed(RecordField name, double value, int decimals) {
  key(name);
  const std::size_t start = fields_.size();
  appendJsonFixed(fields_, value, decimals);
  add(name, ValueType::kNumber, start);
  return *this;
}

RecordEvent &RecordEvent::real(RecordField name, double value) {
  key(name);
  const std::size_t start = fields_.size();
  appendJsonReal(fields_, value);
  add(name, ValueType::kNumber, start);
  return *this;
}

RecordEvent &RecordEvent::boolean(RecordField name, bool value) {
  key(name);
  const std::size_t start = fields_.size();
  fields_ += value ? "true" : "false";
  add(name, ValueType::kBoolean, start);
  return *this;
}

RecordEvent &RecordEvent::latin1(RecordField name, std::string_view bytes) {
  key(name);
  appendJsonLatin1(fields_, bytes);
  // The value is kept as plain UTF-8, without the quotes and escapes that `add` would copy from
  // `fields_`.
  values_.push_back({name, ValueType::kText, latin1ToUtf8(bytes)});
  return *this;
}

RecordEvent &RecordEvent::utf8(RecordField name, std::string_view text) {
  key(name);
  appendJsonUtf8(fields_, text);
  values_.push_back({name, ValueType::kText, std::string(text)});
  return *this;
}

RecordEvent &RecordEvent::list(RecordField name, const std::vector<std::string> &texts) {
  key(name);
  const std::size_t start = fields_.size();
  fields_.push_back('[');
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i)
      fields_.push_back(',');
    appendJsonUtf8(fields_, texts[i]);
  }
  fields_.push_back(']');
  add(name, ValueType::kList, start);
  return *this;
}

namespace {

// "2026-12-23T18:31:22." for the second that holds `seconds`; the date and time are formed
// once a second, each thread for itself.
const std::string &secondPrefix(std::time_t seconds) {
  thread_local std::time_t cachedSecond = 0;
  thread_local std::string cached;
  // Second 0 is a real time, so the test for empty text is what makes the first call form it. The
  // reference returned changes with this thread's next call for another second.
  if (cached.empty() || seconds != cachedSecond) {
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    cached = text;
    cachedSecond = seconds;
  }
  return cached;
}

void appendUtcStamp(std::string &out, std::chrono::system_clock::time_point wall) {
  using namespace std::chrono;
  const auto ms = floor<milliseconds>(wall.time_since_epoch()).count();
  // For -1 ms, division gives second 0 and remainder -1; the correction makes that second -1 and
  // 999 ms, so 23:59:59.999 on the last day of 1969.
  auto seconds = static_cast<std::time_t>(ms / 1000);
  auto milli = static_cast<int>(ms % 1000);
  if (milli < 0) { // before 1970: floor, not truncation
    milli += 1000;
    --seconds;
  }
  out += secondPrefix(seconds);
  out.push_back(static_cast<char>('0' + milli / 100));
  out.push_back(static_cast<char>('0' + milli / 10 % 10));
  out.push_back(static_cast<char>('0' + milli % 10));
  out.push_back('Z');
}

} // namespace

std::string utcStampText(std::chrono::system_clock::time_point wall) {
  std::string text;
  appendUtcStamp(text, wall);
  return text;
}

// Writes neither brace and ends in a comma, so the caller must open the object and add a member
// after it.
void appendStampFields(std::string &out, const RecordStamp &stamp) {
  out += "\"t\":\"";
  appendUtcStamp(out, stamp.wall);
  out += "\",\"ms\":";
  if (std::isfinite(stamp.ms)) {
    // The largest double has 309 digits before the point; with a sign, the point and three
    // decimals that is 314 characters, so the conversion fits.
    char ms[352];
    out.append(ms, std::to_chars(ms, ms + sizeof ms, stamp.ms, std::chars_format::fixed, 3).ptr);
  } else {
    // JSON has no form for infinity or NaN.
    out += "null";
  }
  out.push_back(',');
}

// Appends without clearing `out`, so lines can be gathered in one string:
// {"t":"2026-12-23T18:31:22.045Z","ms":12.500,"event":"queue", then the event's fields, a brace
// and a line feed.
void appendRecordLine(std::string &out, const RecordStamp &stamp, const RecordEvent &event) {
  out.push_back('{');
  appendStampFields(out, stamp);
  out += "\"event\":";
  appendJsonUtf8(out, event.kindName());
  out += event.fields();
  out += "}\n";
}

} // namespace tavelor
