/*
 * Writes the header and the rows by walking the same list of columns, which keeps each value under
 * its name; rows share no state, and lines end in CR LF as is usual for CSV.
 */
#include "record_csv.h"

#include <ostream>
#include <string>

#include "record_field_text.h"

namespace tavelor {
namespace {

void writeField(std::ostream &out, const std::string &text) {
  // Quotes are added only where needed: a"b becomes "a""b", and plain text goes out unchanged.
  if (text.find_first_of(",\"\r\n") == std::string::npos) {
    out << text;
    return;
  }
  out << '"';
  for (const char c : text) {
    if (c == '"')
      out << '"';
    out << c;
  }
  out << '"';
}

} // namespace

void writeCsvHeader(std::ostream &out) {
  for (std::size_t i = 0; i < kRecordCsvColumns.size(); ++i)
    out << (i ? "," : "") << kRecordCsvColumns[i];
  out << "\r\n";
}

void writeCsvRow(std::ostream &out, const nlohmann::json &event, std::string_view line) {
  const RecordFieldTexts texts(event, line);
  for (std::size_t i = 0; i < kRecordCsvColumns.size(); ++i) {
    // The comma goes out before the value is looked up, so an absent or null field still takes its
    // place in the row.
    if (i)
      out << ',';
    const std::string key(kRecordCsvColumns[i]);
    const auto it = event.find(key);
    if (it == event.end() || it->is_null())
      continue;
    const std::string text = texts.text(key, *it);
    // Numbers as written need no quotes.
    if (it->is_number_float())
      out << text;
    else
      writeField(out, text);
  }
  out << "\r\n";
}

} // namespace tavelor
