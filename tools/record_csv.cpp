#include "record_csv.h"

#include <algorithm>
#include <map>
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

// The text of each number with a fraction or an exponent at the event's top level, as the
// line writes it: the parser's value would come back as 1 for 1.000.
class NumberTexts : public nlohmann::json_sax<nlohmann::json> {
public:
  std::map<std::string, std::string> texts;

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t &text) override {
    if (depth_ == 1)
      texts[key_] = text;
    return true;
  }
  bool string(string_t &) override { return true; }
  bool binary(binary_t &) override { return true; }
  bool start_object(std::size_t) override { return ++depth_, true; }
  bool key(string_t &key) override {
    if (depth_ == 1)
      key_ = key;
    return true;
  }
  bool end_object() override { return --depth_, true; }
  bool start_array(std::size_t) override { return ++depth_, true; }
  bool end_array() override { return --depth_, true; }
  bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override {
    return false;
  }

private:
  int depth_ = 0;
  std::string key_;
};

} // namespace

void writeCsvHeader(std::ostream &out) {
  for (std::size_t i = 0; i < kRecordCsvColumns.size(); ++i)
    out << (i ? "," : "") << kRecordCsvColumns[i];
  out << "\r\n";
}

void writeCsvRow(std::ostream &out, const nlohmann::json &event, std::string_view line) {
  // The line is read again only where a number with a fraction or an exponent is to be shown.
  NumberTexts numbers;
  if (std::any_of(event.begin(), event.end(),
                  [](const nlohmann::json &v) { return v.is_number_float(); }))
    nlohmann::json::sax_parse(line, &numbers);
  for (std::size_t i = 0; i < kRecordCsvColumns.size(); ++i) {
    if (i)
      out << ',';
    const auto it = event.find(std::string(kRecordCsvColumns[i]));
    if (it == event.end() || it->is_null())
      continue;
    if (it->is_number_float()) {
      const auto text = numbers.texts.find(std::string(kRecordCsvColumns[i]));
      if (text != numbers.texts.end()) {
        out << text->second;
        continue;
      }
    }
    writeField(out, it->is_string() ? it->get<std::string>() : it->dump());
  }
  out << "\r\n";
}

} // namespace tavelor
