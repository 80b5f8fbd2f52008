// Any texts of up to 100 characters as the five schedule fields of a method: each list text
// parsed with and without the increasing filter, then the schedule prepared from all five
// and taken through a start-up, a Run and the hand controls.
//
// The input is split at line feeds: cycle, valve 1, valve 2, pump, speed, and an optional
// sixth line choosing the output mode by its first byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cycle/event_list.h"
#include "model/records.h"
#include "startup_sequence.h"

namespace {

void require(bool ok) {
  if (!ok)
    std::abort();
}

void checkList(std::string_view text) {
  using namespace tavelor;
  EventList filtered, raw;
  filtered.fill(Real6::fromInt(7)); // every entry must be overwritten
  raw.fill(Real6::fromInt(7));
  parseEventList(text, true, filtered);
  parseEventList(text, false, raw);
  // In front of the first 0 entry the filtered list rises strictly.
  for (std::size_t i = 1; i < kEventListSize; ++i)
    require(filtered[i] > filtered[i - 1] || filtered[i] == Real6());
  // The filter only removes: every filtered entry but the trailing zeros is a raw entry.
  for (const Real6 &entry : filtered) {
    if (entry == Real6())
      continue;
    bool found = false;
    for (const Real6 &r : raw)
      found = found || r == entry;
    require(found);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace tavelor;
  std::string_view rest(reinterpret_cast<const char *>(data), size);
  std::string_view lines[6];
  for (std::string_view &line : lines) {
    const std::size_t end = rest.find('\n');
    line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.size() > MethodText::kMaxLength)
      line = line.substr(0, MethodText::kMaxLength);
  }

  ControllerRecords records{};
  buildDefaults(records);
  MethodRecord &method = records.image.table.methods[0];
  MethodText *fields[] = {&method.cycleText, &method.valve1Text, &method.valve2Text,
                          &method.pumpText, &method.speedText};
  for (std::size_t i = 0; i < 5; ++i) {
    fields[i]->assign(lines[i]);
    if (i > 0)
      checkList(fields[i]->view());
  }
  if (!lines[5].empty()) {
    const auto choice = static_cast<unsigned char>(lines[5][0]);
    method.outputMode.set(static_cast<OutputMode>(choice % 4 == 3 ? 0 : kModeVoltage + choice % 4));
    method.direction.set(choice & 0x80 ? kRight : kLeft);
    records.image.settings.speedFactor = Real6::fromInt(choice % 50);
  }
  const std::string &dir = fuzz::fuzzDirectory();
  fuzz::writeStartupFile(dir, records.image);
  fuzz::runStartup(dir);
  return 0;
}
