#pragma once
// A run record as CSV for spreadsheets: a header and one row per event, in fixed columns.
// A field an event does not have stays empty; keys outside the columns are left out.
#include <array>
#include <iosfwd>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tavelor {

inline constexpr std::array<std::string_view, 45> kRecordCsvColumns = {
    "t",         "ms",        "event",        "source",        "valve",      "index",
    "value",     "mode",      "dac",          "volts",         "due",        "at",
    "late_ms",   "position",  "cycle",        "cycles",        "how",        "volume_ml",
    "rotating",  "direction", "field",        "text",          "action",     "slot",
    "number",    "name",      "valve1",       "valve2",        "pump",       "speed",
    "speed_factor", "volume_factor", "path",  "error",         "lost",       "program",
    "version",   "card",      "address",      "folder",        "config_found", "load_error",
    "when",      "ready",     "state"};

void writeCsvHeader(std::ostream &out);
// Strings as they stand (UTF-8), numbers as `line` writes them (1.000 stays 1.000), true/false
// and nested values as JSON; a field with a comma, a quote or a line break is quoted, its quotes
// doubled.  `line` is the event's line in the record.
void writeCsvRow(std::ostream &out, const nlohmann::json &event, std::string_view line);

} // namespace tavelor
