#pragma once
// One event of the run record: its kind and its fields, in the order they are added, both
// typed and as the JSON they are written in (formed once, as the fields are added).  The
// record puts the time stamp in front when the event is taken:
//   {"t":"2026-12-23T18:31:22.123Z","ms":1234.567,"event":"valve","valve":1,...}
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/run_names.h"

namespace tavelor {

// When an event was taken: the wall clock (written in UTC) and the milliseconds since the
// program started, on the clock of the card trace.
struct RecordStamp {
  std::chrono::system_clock::time_point wall;
  double ms = 0;
};

enum class ValueType : std::uint8_t { kInteger, kNumber, kBoolean, kText, kList };

// One field: `text` is the value as a reader shows it, a text as UTF-8 without quotes, a
// number as the line writes it (1.5, null when not finite), a list as its JSON.
struct RecordValue {
  RecordField key;
  ValueType type;
  std::string text;
};

class RecordEvent {
public:
  explicit RecordEvent(EventKind kind);

  RecordEvent &integer(RecordField key, std::int64_t value);
  // Fixed decimals, trailing zeros dropped (see appendJsonFixed).
  RecordEvent &fixed(RecordField key, double value, int decimals);
  // A Real6 value: up to 12 significant digits.
  RecordEvent &real(RecordField key, double value);
  RecordEvent &boolean(RecordField key, bool value);
  // A stored 8-bit text, read as Latin-1.
  RecordEvent &latin1(RecordField key, std::string_view bytes);
  // One of the program's own texts or a path.
  RecordEvent &utf8(RecordField key, std::string_view text);
  // A list of the program's own texts.
  RecordEvent &list(RecordField key, const std::vector<std::string> &texts);

  EventKind kind() const { return kind_; }
  std::string_view kindName() const { return eventKindName(kind_); }
  const std::vector<RecordValue> &values() const { return values_; }
  // The field `key`, null when the event does not hold it.
  const RecordValue *find(RecordField key) const;
  // The fields as JSON, each led by a comma: ,"valve":1,"source":"cycle"
  const std::string &fields() const { return fields_; }

private:
  // Adds the key to the JSON; the value's JSON follows from `start` on.
  void key(RecordField name);
  void add(RecordField name, ValueType type, std::size_t start);

  EventKind kind_;
  std::vector<RecordValue> values_;
  std::string fields_;
};

// An event as it was taken: delivered to the record's listener and kept for the station
// window, with its stamp and its line (without the line feed).
struct RecordedEvent {
  RecordEvent event;
  RecordStamp stamp;
  std::string line;
};

// "2026-12-23T18:31:22.123Z"; milliseconds are cut, not rounded, so a stamp never shows a
// later second than it is in.
std::string utcStampText(std::chrono::system_clock::time_point wall);

// The stamp's part of a line, with the comma after it: "t":"...","ms":1234.567,
void appendStampFields(std::string &out, const RecordStamp &stamp);

// The whole line, with its line feed.
void appendRecordLine(std::string &out, const RecordStamp &stamp, const RecordEvent &event);

} // namespace tavelor
