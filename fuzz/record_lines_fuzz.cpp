// A run record as any file may hold it, through tavelor-record's reader, summary and CSV:
// every line is an event or refused with one reason line, and a CSV row has every column; and
// through its chain's check: a record verifies only when it breaks nowhere, and a break is told
// at a line the file holds.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "record_csv.h"
#include "record_lines.h"
#include "record_summary.h"
#include "record_verify.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace tavelor;
  const std::string text(reinterpret_cast<const char *>(data), size);
  std::istringstream in(text);
  std::ostringstream err;
  std::ostringstream csv;
  RecordSummary summary;
  const RecordReadCounts counts = readRecordEvents(
      in, "fuzz", err, [&](const nlohmann::json &event, std::string_view line, long long number) {
        summary.take(event, number);
        std::ostringstream row;
        writeCsvRow(row, event, line);
        const std::string r = row.str();
        // Quoted fields may hold commas; a row without any quote has exactly the columns.
        if (r.find('"') == std::string::npos &&
            static_cast<std::size_t>(std::count(r.begin(), r.end(), ',')) !=
                kRecordCsvColumns.size() - 1)
          std::abort();
        csv << r;
      });
  const std::string reasons = err.str();
  if (static_cast<long long>(std::count(reasons.begin(), reasons.end(), '\n')) != counts.refused)
    std::abort(); // one line for each refused line, and only for those
  if (summary.events != counts.events)
    std::abort();
  std::ostringstream out;
  printSummary(out, summary, counts.refused);

  std::istringstream again(text);
  const RecordVerification chain = verifyRecordLines(again, "fuzz.jsonl", nullptr);
  const long long lines =
      std::count(text.begin(), text.end(), '\n') + (!text.empty() && text.back() != '\n' ? 1 : 0);
  if (chain.chainOk != (chain.brokenLine == 0) || chain.brokenLine > lines ||
      (chain.chainOk && chain.lines != lines) || !chain.read || chain.summary().empty())
    std::abort();
  return 0;
}
