#pragma once
// A record field as a reader is shown it: strings as they stand (UTF-8), numbers as the line
// writes them (1.000 stays 1.000, where the parser would give 1), true/false and nested values
// as JSON.
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tavelor {

class RecordFieldTexts {
public:
  // `line` is the event's line in the record; it is read again only when the event holds a
  // number with a fraction or an exponent.
  RecordFieldTexts(const nlohmann::json &event, std::string_view line);

  // The text of `value`, the event's field `key`.
  std::string text(const std::string &key, const nlohmann::json &value) const;

private:
  std::map<std::string, std::string> numbers_; // key: the number's text in the line
};

} // namespace tavelor
