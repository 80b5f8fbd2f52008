#pragma once
// One event of the run record: its kind and its fields, in the order they are added.  The
// record puts the time stamp in front when the event is taken:
//   {"t":"2026-12-23T18:31:22.123Z","ms":1234.567,"event":"valve","valve":1,...}
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavelor {

class RecordEvent {
public:
  explicit RecordEvent(std::string_view kind);

  RecordEvent &integer(std::string_view key, std::int64_t value);
  // Fixed decimals, trailing zeros dropped (see appendJsonFixed).
  RecordEvent &fixed(std::string_view key, double value, int decimals);
  // A Real6 value: up to 12 significant digits.
  RecordEvent &real(std::string_view key, double value);
  RecordEvent &boolean(std::string_view key, bool value);
  // A stored 8-bit text, read as Latin-1.
  RecordEvent &latin1(std::string_view key, std::string_view bytes);
  // One of the program's own texts or a path.
  RecordEvent &utf8(std::string_view key, std::string_view text);
  // A value already written as JSON (a list of texts).
  RecordEvent &json(std::string_view key, std::string_view text);

  const std::string &kind() const { return kind_; }
  // The fields as JSON, each led by a comma: ,"valve":1,"source":"cycle"
  const std::string &fields() const { return fields_; }

private:
  void key(std::string_view name);

  std::string kind_;
  std::string fields_;
};

// When an event was taken: the wall clock (written in UTC) and the milliseconds since the
// program started, on the clock of the card trace.
struct RecordStamp {
  std::chrono::system_clock::time_point wall;
  double ms = 0;
};

// "2026-12-23T18:31:22.123Z"; milliseconds are cut, not rounded, so a stamp never shows a
// later second than it is in.
std::string utcStampText(std::chrono::system_clock::time_point wall);

// The stamp's part of a line, with the comma after it: "t":"...","ms":1234.567,
void appendStampFields(std::string &out, const RecordStamp &stamp);

// The whole line, with its line feed.
void appendRecordLine(std::string &out, const RecordStamp &stamp, const RecordEvent &event);

} // namespace tavelor
