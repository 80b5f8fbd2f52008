#pragma once
// A run record as CSV for spreadsheets: a header and one row per event, in fixed columns.
// A field an event does not have stays empty; keys outside the columns are left out.
#include <iosfwd>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "model/run_names.h"

namespace tavelor {

// One column for each key a record line may hold, in the record's own order of keys: new
// keys go at the end, so that a sheet that reads them by place goes on reading them.
inline const std::span<const std::string_view, kRecordFieldCount> kRecordCsvColumns =
    recordFieldNames();

void writeCsvHeader(std::ostream &out);
// Strings as they stand (UTF-8), numbers as `line` writes them (1.000 stays 1.000), true/false
// and nested values as JSON; a field with a comma, a quote or a line break is quoted, its quotes
// doubled.  `line` is the event's line in the record.
void writeCsvRow(std::ostream &out, const nlohmann::json &event, std::string_view line);

} // namespace tavelor
