#include "record_lines.h"

#include <istream>
#include <ostream>

namespace tavelor {
namespace {

// Empty when `line` is an event; else why not.
std::string damage(const nlohmann::json &event) {
  if (event.is_discarded())
    return "not JSON";
  if (!event.is_object())
    return "not a JSON object";
  const auto t = event.find("t");
  if (t == event.end() || !t->is_string())
    return "no \"t\"";
  const auto ms = event.find("ms");
  if (ms == event.end() || !ms->is_number())
    return "no \"ms\"";
  const auto kind = event.find("event");
  if (kind == event.end() || !kind->is_string())
    return "no \"event\"";
  return {};
}

} // namespace

RecordReadCounts readRecordEvents(std::istream &in, const std::string &name, std::ostream &err,
                                  const std::function<void(const nlohmann::json &)> &onEvent) {
  RecordReadCounts counts;
  std::string line;
  for (long long number = 1; std::getline(in, line); ++number) {
    const nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
    const std::string why = damage(event);
    if (!why.empty()) {
      err << "tavelor-record: " << name << ':' << number << ": damaged line (" << why << ")\n";
      ++counts.refused;
      continue;
    }
    ++counts.events;
    onEvent(event);
  }
  return counts;
}

} // namespace tavelor
