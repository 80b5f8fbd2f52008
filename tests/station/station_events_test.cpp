// The station's own operations and what the state file gave at the start leave their record
// events, with the old and the new value; a value outside its range changes and records
// nothing.  The volume pumped by hand is the hand's in the record and no part of the run's.
#include "station/station.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "card/dac_volts.h"
#include "cycle/controller_fixture.h"

namespace tavelor {
namespace {

using nlohmann::json;

// The part of each line after its stamp: "\"event\":..."
std::vector<std::string> eventsOf(const std::vector<std::string> &lines) {
  std::vector<std::string> events;
  events.reserve(lines.size());
  // The cut leaves the closing brace but not the opening one. A line without "event" would make
  // substr() throw, as find() then returns npos.
  for (const std::string &l : lines)
    events.push_back(l.substr(l.find("\"event\"")));
  return events;
}

// Runs a whole Station on the fixture's controller and reads its record through the listener. A
// test calls open(), usually drops the start's events with one take(), acts, and compares what the
// next take() gives.
class StationEventsTest : public testing::ControllerTest {
protected:
  void open() {
    // The old station goes before start() makes the controller anew, and the lines are emptied
    // after it, so what its end may record does not mix with the new start.
    station.reset();
    lines.clear();
    afterLoad = [this](const LoadOutcome &loaded) {
      station = std::make_unique<Station>(
          *controller, StationOptions{"tavelor-sim", "test", "simulated", {}, nullptr});
      // Set before recordStart(), or the start and state_reset events would pass unheard.
      station->record().setListener([this](const RecordedEvent &e) { lines.emplace_back(e.line); });
      station->recordStart(loaded);
    };
    start();
  }
  // Empties the list as it reads, so each call gives just the events since the one before.
  std::vector<std::string> take() {
    station->record().flush();
    std::vector<std::string> taken = eventsOf(lines);
    lines.clear();
    return taken;
  }
  std::string stateFile() const {
    std::ifstream in(dir.file("tavelor-state.json"));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::unique_ptr<Station> station;
  std::vector<std::string> lines;
};

TEST_F(StationEventsTest, AMissingOrDamagedStateFileIsRecordedAfterTheStart) {
  open();
  std::vector<std::string> events = take();
  ASSERT_GE(events.size(), 2u);
  // rfind() from position 0 can match only at the beginning, so this tests a prefix.
  EXPECT_EQ(events[0].rfind("\"event\":\"start\"", 0), 0u);
  // The context the start keeps, from the process and the configuration's defaults.
  for (const char *field :
       {"\"address_hex\":\"$23A\",\"time_factor\":1,\"arguments\":[],\"user\":\"", "\"host\":\"",
        "\"utc_offset\":\"", "\"mode\":\"voltage\",\"speed_factor\":1,\"volume_factor\":1}"})
    EXPECT_NE(events[0].find(field), std::string::npos) << field << " in " << events[0];
  EXPECT_EQ(events[1], "\"event\":\"state_reset\",\"reason\":\"missing\"}");

  // A file cut off in its middle gives "damaged" and a problem that names the file, where a
  // missing one gives a reason alone. Only the start of the line is compared, up to the bracket
  // that opens the details.
  std::ofstream(dir.file("tavelor-state.json")) << "{\"valves\": [";
  open();
  events = take();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[1].rfind("\"event\":\"state_reset\",\"reason\":\"damaged\",\"problem\":\"" +
                                dir.file("tavelor-state.json") + ": damaged (",
                            0),
            0u)
      << events[1];

  std::ofstream(dir.file("tavelor-state.json"))
      << R"({"valves": [{"positions": 10, "position": 2}, {"positions": 10, "position": 9}], "volume_ml": 1})";
  open();
  for (const std::string &e : take())
    EXPECT_EQ(e.find("state_reset"), std::string::npos) << "a file read whole is no reset";
}

TEST_F(StationEventsTest, PositionsCountsAndTheTotalsResetAreRecordedWithOldAndNew) {
  std::ofstream(dir.file("tavelor-state.json"))
      << R"({"valves": [{"positions": 10, "position": 2}, {"positions": 10, "position": 9}], "volume_ml": 66.007})";
  open();
  take();
  EXPECT_TRUE(station->setValvePosition(1, 4));
  // Valve 2 stands at 9 of 10. With 6 positions left it is moved to 6, which is why this event
  // carries the position beside the old and new counts.
  EXPECT_TRUE(station->setValvePositionCount(2, 6));
  // Outside the ranges: nothing changes, nothing is recorded.
  EXPECT_FALSE(station->setValvePosition(3, 1));
  // Valve 1 has 10 positions, so 11 is refused; below, 100 is too large a count and valve 0 does
  // not exist, as valves count from 1.
  EXPECT_FALSE(station->setValvePosition(1, 11));
  EXPECT_FALSE(station->setValvePositionCount(2, 100));
  EXPECT_FALSE(station->setValvePositionCount(0, 5));
  station->resetTotalVolume();
  // Comparing the whole list proves that the four refused calls left no event.
  EXPECT_EQ(take(), (std::vector<std::string>{
                        "\"event\":\"position_set\",\"valve\":1,\"old\":2,\"new\":4}",
                        "\"event\":\"positions\",\"valve\":2,\"old\":10,\"new\":6,\"position\":6}",
                        "\"event\":\"volume_reset\",\"old_ml\":66.007,\"new_ml\":0}"}));
  station.reset(); // the saver writes what is left
  // The file shows the same outcome as the events: valve 1 at 4, valve 2 cut to 6 of 6, and the
  // total at 0.
  EXPECT_EQ(stateFile(), "{\"valves\": [{\"positions\": 10, \"position\": 4}, "
                         "{\"positions\": 6, \"position\": 6}], \"volume_ml\": 0}\n");
}

// The settings' changes are events; the same setting again is none.
TEST_F(StationEventsTest, OutputModeCalibrationAndAddressChangesAreRecorded) {
  open();
  take();
  controller->menuCommand(id::kPumpSpeed);
  controller->menuCommand(id::kPumpSpeed);
  // One pair of texts for each of the two calibration commands below. The second pair equals the
  // first, so a single calibration event is expected.
  view.calibrationTexts.push_back(std::pair<std::string, std::string>{"2.5", "1"});
  view.calibrationTexts.push_back(std::pair<std::string, std::string>{"2.5", "1"});
  controller->menuCommand(id::kCalibration);
  controller->menuCommand(id::kCalibration);
  // The dialog both hands the address to picked() and returns it, yet one address event is
  // expected: from $23A, 570, to $282, 642.
  view.addressDialog = [](std::uint16_t, const ControllerView::AddressPicked &picked) {
    picked(0x282);
    return std::optional<std::uint16_t>(0x282);
  };
  controller->menuCommand(id::kInterfaceSetup);
  std::vector<std::string> settings;
  // Speed events are left out, since this test is about the settings.
  for (const std::string &e : take())
    if (e.rfind("\"event\":\"speed\"", 0) != 0)
      settings.push_back(e);
  EXPECT_EQ(settings,
            (std::vector<std::string>{
                "\"event\":\"output_mode\",\"old\":\"voltage\",\"new\":\"speed\"}",
                "\"event\":\"calibration\",\"old_speed_factor\":1,\"old_volume_factor\":1,"
                "\"speed_factor\":2.5,\"volume_factor\":1}",
                "\"event\":\"address\",\"old\":570,\"old_hex\":\"$23A\",\"new\":642,"
                "\"new_hex\":\"$282\"}",
                "\"event\":\"interface\",\"when\":\"setup\",\"address\":642,\"ready\":false,"
                "\"address_hex\":\"$282\"}"}));
}

// 1229 counts are 1.5006 V: at the default factor of 1, 1.5006 ml a minute.
TEST_F(StationEventsTest, WhatIsPumpedByHandIsRecordedAndTheRunStopsCountingAtStop) {
  // The rate in ml a minute. The clock gives one minute by hand, one of run, two by hand and one
  // more by hand until the exit, five in all or about 7.503 ml.
  const double kMlPerMinute = dacVolts(1229);
  open();
  take();
  controller->menuCommand(id::kRotatingStart);
  clock.advance(60000);
  // The minute turned by hand so far goes into the run event as hand_ml and must not count towards
  // the run's volume.
  controller->menuCommand(id::kRun); // takes over the turning by hand
  clock.advance(30000);
  // A tick halfway: the 30 s before it and the 30 s after it together make the one minute checked
  // at the stop.
  controller->onCycleTick();
  clock.advance(30000);
  controller->menuCommand(id::kStop);
  StationSnapshot snapshot;
  station->fillSnapshot(snapshot);
  // Kept to compare after two more minutes by hand, which must leave it exactly the same.
  const double run = snapshot.runVolumeMl;
  EXPECT_NEAR(run, kMlPerMinute, 1e-6);
  controller->menuCommand(id::kRotatingStart);
  clock.advance(120000);
  station->fillSnapshot(snapshot);
  EXPECT_EQ(snapshot.runVolumeMl, run) << "This run stops at Stop";
  controller->menuCommand(id::kRotatingStop);
  controller->menuCommand(id::kRotatingStart);
  clock.advance(60000);
  // The pump is still turning by hand, so the last minute has no rotation stop to carry it and
  // goes into the exit event.
  controller->finish();

  double recorded = 0;
  for (const std::string &e : take()) {
    // Both keys are summed: hand_ml from the run, rotation and exit events, volume_ml from the
    // stop. stod() stops at the comma or brace behind the number.
    for (const char *key : {"\"hand_ml\":", "\"volume_ml\":"})
      if (const std::size_t at = e.find(key); at != std::string::npos)
        recorded += std::stod(e.substr(at + std::string(key).size()));
    const auto is = [&e](const char *start) { return e.rfind(start, 0) == 0; };
    // These branches check an event only if it is there. One that was missing would leave the sum
    // below short of five minutes' volume and fail the test that way.
    if (is("\"event\":\"run\"")) {
      EXPECT_NE(e.find("\"hand_ml\":1.5006}"), std::string::npos) << e;
    } else if (is("\"event\":\"stop\"")) {
      EXPECT_NE(e.find("\"volume_ml\":1.5006,\"run_minutes\":1}"), std::string::npos) << e;
    } else if (is("\"event\":\"rotation\",\"rotating\":false")) {
      EXPECT_NE(e.find("\"hand_ml\":3.0012}"), std::string::npos) << e;
    } else if (is("\"event\":\"exit\"")) {
      EXPECT_EQ(e, "\"event\":\"exit\",\"hand_ml\":1.5006}");
    }
  }
  // Everything pumped is in the record: what the state file counts in total.
  EXPECT_NEAR(recorded, 5 * kMlPerMinute, 1e-3);
  // The state's total is held to a much closer tolerance than the sum above, which adds up numbers
  // as printed in the record.
  EXPECT_NEAR(station->state().volumeMl, 5 * kMlPerMinute, 1e-9);
}

// Who caused each event: the operator at the keys, whoever a request came from (a name the
// sender claims only beside it), the cycle's own steps and a stop the program makes itself;
// what nobody did names nobody.  The queue's and an alarm's commands come the same way.
TEST_F(StationEventsTest, EachEventNamesWhoCausedItAndNobodysNamesNone) {
  open();
  for (const std::string &e : take())
    EXPECT_EQ(e.find("\"by\""), std::string::npos) << "nobody starts the program: " << e;
  // From here on, commands given directly, outside unattended(), are recorded as this operator's.
  controller->setOperatorOrigin("keyboard:ada");
  // Wraps an action so that it runs under the given origin and claim. Both are kept as views, so
  // pass strings that outlive the rows, such as literals.
  const auto as = [this](std::string_view by, std::string_view claim, std::function<void()> f) {
    return [this, by, claim, f] { controller->unattended(f, by, claim); };
  };
  // An empty by or claim means that the event must name none. kinds lists the events expected from
  // act, in order.
  struct Row {
    const char *what;
    std::function<void()> act;
    std::string by, claim;
    std::vector<std::string> kinds;
  };
  // The rows share one station and depend on their order: the first Run starts the cycle whose
  // valve step, due at 6000 ms, and restart follow, and "Run again" needs the queue's stop before
  // it.
  const std::vector<Row> rows = {
      {"Run at the keys", [&] { controller->menuCommand(id::kRun); }, "keyboard:ada", "", {"run"}},
      {"the cycle's valve step", [&] { tickAt(6100); }, "cycle", "", {"valve", "valve"}},
      {"a socket client's edit",
       as("socket:nobody", "", [&] { controller->typeField(id::kPumpEdit, "0.5"); }),
       "socket:nobody",
       "",
       {"edit"}},
      {"the broker's valve step, with a claim",
       as("mqtt", "ada@bench", [&] { controller->menuCommand(id::kValve1Next); }),
       "mqtt",
       "ada@bench",
       {"valve"}},
      {"the cycle's restart", [&] { tickAt(120100); }, "cycle", "", {"speed", "restart"}},
      {"the page's save",
       as("web", "", [&] { controller->menuCommand(id::kConfigWrite); }),
       "web",
       "",
       {"save"}},
      {"the queue's stop",
       as("queue", "", [&] { controller->menuCommand(id::kStop); }),
       "queue",
       "",
       {"speed", "stop"}},
      {"an alarm's direction",
       as("alarm", "", [&] { controller->menuCommand(id::kRightDirection); }),
       "alarm",
       "",
       {"direction"}},
      {"a valve's position at the station window",
       [&] { station->setValvePosition(1, 3); },
       "keyboard:ada",
       "",
       {"position_set"}},
      {"Run again", [&] { controller->menuCommand(id::kRun); }, "keyboard:ada", "", {"run"}},
      {"the stop on a lost card",
       [&] { controller->stopForLostCard("Connection lost"); },
       "cycle",
       "",
       {"stop"}},
      {"the card's link and a notice",
       [&] {
         station->noteCardLink(CardLink::kLost, "labjack:t7:502", "lost");
         station->noteNotice("warning", "Connection lost");
       },
       "",
       "",
       {"card", "notice"}},
      {"an exit asked for by a signal",
       [&] {
         // The lost card has already stopped the cycle, so exit is the only event expected from
         // finish().
         station->setExitCause({"SIGTERM", false});
         controller->finish();
       },
       "",
       "",
       {"exit"}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    row.act();
    std::vector<std::string> kinds;
    for (const std::string &e : take()) {
      // Puts back the opening brace that eventsOf() cut off.
      const json event = json::parse("{" + e);
      if (event.value("event", "") == "alarm")
        continue; // what the alarms make of it: not an action, and tested with them
      kinds.push_back(event.value("event", ""));
      // A missing key reads as "", so the same comparison serves rows with an origin and rows
      // without.
      EXPECT_EQ(event.value("by", ""), row.by) << e;
      EXPECT_EQ(event.value("claimed_by", ""), row.claim) << e;
      if (row.by.empty()) {
        // Tells a key that is absent from one that is there but empty, which the comparison above
        // cannot.
        EXPECT_FALSE(event.contains("by")) << e;
      }
      if (kinds.back() == "edit") {
        EXPECT_EQ(event.value("field", ""), "pump") << e;
        // The default "?" makes a missing "old" fail, where "" would let it pass as the empty
        // field it should report.
        EXPECT_EQ(event.value("old", "?"), "") << e;
        EXPECT_EQ(event.value("text", ""), "0.5") << e;
      }
    }
    // Checks number and order too, so an extra or missing event fails the row even if its origin
    // was right.
    EXPECT_EQ(kinds, row.kinds);
  }
}

} // namespace
} // namespace tavelor
