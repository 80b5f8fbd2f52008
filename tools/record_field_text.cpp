/*
 * Gets back the way numbers were written, which the parsed event no longer holds. The constructor
 * parses the line a second time with a handler that keeps the source text of the top-level
 * fractions; text() looks a number up by its key and falls back on the parsed value's own form.
 */
#include "record_field_text.h"

#include <algorithm>

namespace tavelor {
namespace {

// The text of each number with a fraction or an exponent at the event's top level.
class NumberTexts : public nlohmann::json_sax<nlohmann::json> {
public:
  explicit NumberTexts(std::map<std::string, std::string> &texts) : texts_(texts) {}

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t &text) override {
    // Depth 1 is the inside of the event's own object: from {"a":1.50,"b":{"c":2.5}} only a is
    // kept, as 1.50.
    if (depth_ == 1)
      texts_[key_] = text;
    return true;
  }
  bool string(string_t &) override { return true; }
  bool binary(binary_t &) override { return true; }
  // The handlers return true to let the parser go on; the depth must go up and down for arrays as
  // well, or a number in a list would pass for a field.
  bool start_object(std::size_t) override { return ++depth_, true; }
  bool key(string_t &key) override {
    // Nested keys are passed over, as only a top-level number is stored under key_.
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
  std::map<std::string, std::string> &texts_;
  int depth_ = 0;
  std::string key_;
};

} // namespace

RecordFieldTexts::RecordFieldTexts(const nlohmann::json &event, std::string_view line) {
  if (std::any_of(event.begin(), event.end(),
                  [](const nlohmann::json &v) { return v.is_number_float(); })) {
    NumberTexts numbers(numbers_);
    nlohmann::json::sax_parse(line, &numbers);
  }
}

std::string RecordFieldTexts::text(const std::string &key, const nlohmann::json &value) const {
  if (value.is_number_float()) {
    const auto it = numbers_.find(key);
    if (it != numbers_.end())
      return it->second;
  }
  // A string is taken without the quotes and escapes that dump would add.
  return value.is_string() ? value.get<std::string>() : value.dump();
}

} // namespace tavelor
