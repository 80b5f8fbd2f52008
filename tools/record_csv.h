#pragma once
// A run record as CSV for spreadsheets: a header and one row per event, in fixed columns.
// A field an event does not have stays empty; keys outside the columns are left out.
#include <array>
#include <iosfwd>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tavelor {

// New columns go at the end, so that a sheet that reads them by place goes on reading them.
inline constexpr std::array<std::string_view, 64> kRecordCsvColumns = {
    "t",         "ms",        "event",        "source",        "valve",      "index",
    "value",     "mode",      "dac",          "volts",         "due",        "at",
    "late_ms",   "position",  "cycle",        "cycles",        "how",        "volume_ml",
    "rotating",  "direction", "field",        "text",          "action",     "slot",
    "number",    "name",      "valve1",       "valve2",        "pump",       "speed",
    "speed_factor", "volume_factor", "path",  "error",         "lost",       "program",
    "version",   "card",      "address",      "folder",        "config_found", "load_error",
    "when",      "ready",     "state",
    "address_hex", "time_factor", "arguments", "user",        "host",       "utc_offset",
    "description", "hand_ml",   "run_minutes", "old",         "new",        "old_hex",
    "new_hex",   "reason",    "problem",      "old_ml",        "new_ml",     "old_speed_factor",
    "old_volume_factor"};

void writeCsvHeader(std::ostream &out);
// Strings as they stand (UTF-8), numbers as `line` writes them (1.000 stays 1.000), true/false
// and nested values as JSON; a field with a comma, a quote or a line break is quoted, its quotes
// doubled.  `line` is the event's line in the record.
void writeCsvRow(std::ostream &out, const nlohmann::json &event, std::string_view line);

} // namespace tavelor
