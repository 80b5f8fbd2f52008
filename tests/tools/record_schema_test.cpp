// The record's keys, the writer's events and tavelor-record's columns are one schema: every
// event kind, with every field it can hold, comes out in its line and in its CSV row, and the
// columns stay where sheets read them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model/records.h"
#include "model/run_names.h"
#include "record_csv.h"
#include "station/queue_events.h"
#include "station/alarm_board.h"
#include "station/record_events.h"

namespace tavelor {
namespace {

// Every event the writer makes, each with all the fields it can hold (the cycle's timing, a
// volume by hand, a problem).
std::vector<RecordEvent> everyEvent() {
  ControllerRecords records;
  buildDefaults(records);
  // One text that tries three things at once: a Latin-1 byte that must become UTF-8, quotes that
  // JSON escapes and CSV doubles, and a comma that would split an unquoted cell.
  records.workingMethod.description.assign("Sp\xFClen, \"kalt\"");
  // StartInfo takes a pointer to the list, so the list needs a name and must live until startEvent
  // has read it.
  const std::vector<std::string> arguments = {"--speed", "10"};
  StartInfo start{"tavelor-sim", "0.1.0", "simulated", 0x23A, "/lab", true, 2};
  start.arguments = &arguments;
  start.user = "ada";
  start.host = "lab-t7";
  start.utcOffset = "+0100";
  // Factors other than 1, and exact in binary, so their written form is short and a swap of the
  // two would show.
  start.speedFactor = 2.5;
  start.volumeFactor = 0.125;
  const CycleTiming timing{0.05, 0.0502};
  // What an action causes names who caused it, here with a claim beside.
  const auto acted = [](RecordEvent event) {
    // The event is a parameter held by value, and the lambda's return type drops any reference, so
    // what comes back is an event of its own and not a reference to a parameter that is gone. The
    // move spares a copy.
    return std::move(addOrigin(event, {"mqtt", "ada@bench"}));
  };
  // A new event kind needs an entry here, or the count at the end of the first test fails. An
  // event whose kind lists an origin must go through acted or be given its origin as an argument,
  // as the queue and alarm events are; without it the key comparison fails.
  return {
      startEvent(start),
      interfaceEvent(InterfaceCheck::kSetup, 0x300, false),
      acted(runEvent(1, 8, "Wash", records.workingMethod, records.liveSettings, 0.25)),
      acted(speedEvent(RecordSource::kCycle, 2, 1.5, kModePumpSpeed, 3000, timing)),
      acted(valveEvent(2, RecordSource::kCycle, timing, 7)),
      acted(restartEvent(3)),
      acted(stopEvent(StopHow::kRotatingStop, 4, 12.5, 1.25)),
      acted(rotationEvent(false, 0.5)),
      acted(directionEvent(kLeft)),
      acted(fastEvent(4095)),
      acted(editEvent(id::kPumpEdit, "2,5", "2")),
      acted(methodEvent(MethodAction::kInsert, 2, 7, "Rinse")),
      acted(saveEvent("/lab/korvent.ini", 28)),
      acted(exitEvent(0.75, {"SIGTERM", true})),
      acted(positionSetEvent(1, 3, 4)),
      acted(positionsEvent(2, 10, 6, 5)),
      acted(volumeResetEvent(99.5)),
      stateResetEvent("damaged", "line 3: not JSON"),
      acted(outputModeEvent(kModeVoltage, kModeVolume)),
      acted(calibrationEvent(1, 2, 3.5, 4.25)),
      acted(addressEvent(0x23A, 0x300)),
      cardEvent(CardLink::kUnreachable, "labjack:lab-t7:502"),
      gapEvent(12, 28, "No space left on device"),
      noticeEvent("warning", "Interface XLD-48 error"),
      sealEvent(27, std::string(128, 'a')),
      queueEvent({QueueAction::kPaused, 1, "Rinse", "2027-03-28T01:00:00.000Z", 1500, 3,
                  "no method is named \"Rinse\"", "operator"}),
      alarmEvent(AlarmAction::kAcknowledged, AlarmKind::kValveLate, "valve 1 stepped 1500 ms late",
                 "socket:ada"),
  };
}

// Undoes the quoting of one CSV row, so that cells can be compared with the plain values. It drops
// line breaks even inside quotes, so a text holding one would not compare equal; the events above
// hold none.
std::vector<std::string> csvFields(const std::string &row) {
  // Starts with one empty field because a row with n commas has n + 1 fields, and an empty row
  // still has one.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < row.size(); ++i) {
    const char c = row[i];
    // A doubled quote inside a quoted cell is one quote of the text. This must be tried before the
    // next branch, which would take the first of the pair for the end of the cell. For example "a
    // ""b"", c" gives the single field a "b", c.
    if (quoted && c == '"' && i + 1 < row.size() && row[i + 1] == '"')
      fields.back() += row[++i];
    else if (c == '"')
      quoted = !quoted;
    else if (c == ',' && !quoted)
      fields.emplace_back();
    else if (c != '\r' && c != '\n')
      fields.back() += c;
  }
  return fields;
}

// Follows each event along the whole path: its values, the line written from them, the line parsed
// again, and the CSV row made from that. A field lost at one stage is reported with its kind and
// key.
TEST(RecordSchema, EveryKindWithEveryFieldIsInItsLineAndItsCsvRow) {
  std::set<EventKind> kinds;
  for (const RecordEvent &event : everyEvent()) {
    const std::string kind(event.kindName());
    kinds.insert(event.kind());
    // The event holds exactly the keys its kind lists, in their order.
    std::vector<RecordField> keys;
    for (const RecordValue &value : event.values())
      keys.push_back(value.key);
    // Compared as lists, so a missing key, an extra one and a changed order each fail. This is
    // also what holds everyEvent to filling in the optional fields.
    const auto listed = eventFields(event.kind());
    EXPECT_EQ(keys, std::vector<RecordField>(listed.begin(), listed.end())) << kind;

    std::string line;
    appendRecordLine(line, RecordStamp{{}, 1.5}, event);
    const auto parsed = nlohmann::json::parse(line);
    EXPECT_EQ(parsed.at("event"), kind);
    std::ostringstream csv;
    // The row is made from the parsed object and the raw line together. Parsing keeps a number's
    // value but not its spelling, so 5.000 could not be written back as 5.000 from the object
    // alone.
    writeCsvRow(csv, parsed, line);
    const std::vector<std::string> row = csvFields(csv.str());
    // Must stop the test when it fails, since the row is indexed by field number below.
    ASSERT_EQ(row.size(), kRecordCsvColumns.size()) << kind;
    // A RecordField's number is also its column, so the enumeration and the column names have to
    // keep the same order.
    EXPECT_EQ(row[static_cast<std::size_t>(RecordField::kEvent)], kind);
    for (const RecordValue &value : event.values()) {
      const std::string key(recordFieldName(value.key));
      // The object is const, and looking up a missing key with [] in a const object is undefined,
      // so a missing key has to end the test here.
      ASSERT_TRUE(parsed.contains(key)) << kind << " " << key;
      const nlohmann::json &written = parsed[key];
      // The CSV cell is the value as a reader sees it: texts unquoted, numbers as written.
      EXPECT_EQ(row[static_cast<std::size_t>(value.key)], value.text) << kind << " " << key;
      // Texts are compared as strings. Numbers and booleans are compared as parsed JSON, where 1.5
      // and 1.50 are equal; their exact spelling is held by the CSV check above.
      if (value.type == ValueType::kText)
        EXPECT_EQ(written.get<std::string>(), value.text) << kind << " " << key;
      else
        EXPECT_EQ(written, nlohmann::json::parse(value.text)) << kind << " " << key;
    }
  }
  // The set counts distinct kinds, so two events of one kind cannot stand in for a kind that
  // everyEvent leaves out.
  EXPECT_EQ(kinds.size(), kEventKindCount);
}

// Sheets read the columns by place: these are the columns as they have been, in their order,
// with the save's "by" and then the notice's severity, the exit's signal and outputs, the
// sender's claimed name and the chain's last.
TEST(RecordSchema, TheColumnsKeepTheirPlaces) {
  // Written out by hand and not derived from RecordField. The test above finds cells through that
  // enumeration, so it would still pass if the fields and their names were reordered together;
  // this list would not. A new column belongs at the end, here as in the code.
  const std::vector<std::string_view> columns = {"t",
                                                 "ms",
                                                 "event",
                                                 "source",
                                                 "valve",
                                                 "index",
                                                 "value",
                                                 "mode",
                                                 "dac",
                                                 "volts",
                                                 "due",
                                                 "at",
                                                 "late_ms",
                                                 "position",
                                                 "cycle",
                                                 "cycles",
                                                 "how",
                                                 "volume_ml",
                                                 "rotating",
                                                 "direction",
                                                 "field",
                                                 "text",
                                                 "action",
                                                 "slot",
                                                 "number",
                                                 "name",
                                                 "valve1",
                                                 "valve2",
                                                 "pump",
                                                 "speed",
                                                 "speed_factor",
                                                 "volume_factor",
                                                 "path",
                                                 "error",
                                                 "lost",
                                                 "program",
                                                 "version",
                                                 "card",
                                                 "address",
                                                 "folder",
                                                 "config_found",
                                                 "load_error",
                                                 "when",
                                                 "ready",
                                                 "state",
                                                 "address_hex",
                                                 "time_factor",
                                                 "arguments",
                                                 "user",
                                                 "host",
                                                 "utc_offset",
                                                 "description",
                                                 "hand_ml",
                                                 "run_minutes",
                                                 "old",
                                                 "new",
                                                 "old_hex",
                                                 "new_hex",
                                                 "reason",
                                                 "problem",
                                                 "old_ml",
                                                 "new_ml",
                                                 "old_speed_factor",
                                                 "old_volume_factor",
                                                 "by",
                                                 "severity",
                                                 "signal",
                                                 "outputs",
                                                 "claimed_by",
                                                 "prev",
                                                 "line",
                                                 "signature",
                                                 "start_at",
                                                 "entries"};
  // The comparison covers the length too, so a column added without being listed here fails the
  // test.
  EXPECT_EQ(std::vector<std::string_view>(kRecordCsvColumns.begin(), kRecordCsvColumns.end()),
            columns);
}

} // namespace
} // namespace tavelor
