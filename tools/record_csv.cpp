#include "record_csv.h"

#include <ostream>
#include <string>

namespace tavelor {
namespace {

void writeField(std::ostream &out, const std::string &text) {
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

void writeCsvRow(std::ostream &out, const nlohmann::json &event) {
  for (std::size_t i = 0; i < kRecordCsvColumns.size(); ++i) {
    if (i)
      out << ',';
    const auto it = event.find(std::string(kRecordCsvColumns[i]));
    if (it == event.end() || it->is_null())
      continue;
    writeField(out, it->is_string() ? it->get<std::string>() : it->dump());
  }
  out << "\r\n";
}

} // namespace tavelor
