// Each alarm's cause, as the station sees it, raises it once; the cause going lets it clear
// once acknowledged.  The settings file: unknown keys kept, a damaged one kept aside.
#include "station/station_alarms.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "cycle/controller_fixture.h"
#include "station/station.h"

namespace tavelor {
namespace {

// Provokes alarm causes on a controller from ControllerTest and checks what StationAlarms makes of
// them: the record's alarm events, the board, the reports and the settings file. open() lets the
// load build a record and the alarms, with a listener that copies alarm events into a list the
// tests read and empty. Causes arrive by direct calls, through the controller's commands and
// ticks, or from the volume meter and the write failures, which are looked at by poll(). The last
// test builds a whole Station instead.
std::string fileText(const std::string &path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// record, meter and writing are declared before alarms, which is given them, so they outlive it.
// TearDown() drops alarms earlier still, before the controller it observes.
class StationAlarmsTest : public testing::ControllerTest {
protected:
  // The alarms made as the station makes them, once the configuration is read, on a card
  // at `cardBase` (none: no card).
  void open(std::optional<std::uint16_t> cardBase = testing::kBase) {
    alarms.reset(); // before the controller it observes is made anew
    // The listener is set before StationAlarms is made, so an alarm raised during the load, such
    // as card_lost with no card, is heard too.
    afterLoad = [this](const LoadOutcome &) {
      record = std::make_unique<RunRecord>(nullptr, "", programClock({}));
      record->setListener([this](const RecordedEvent &e) {
        // The cut drops the stamp, so an entry starts with "action":" and actions() can count on
        // that.
        if (e.event.kind() == EventKind::kAlarm)
          alarmEvents.emplace_back(e.line.substr(e.line.find("\"action\"")));
      });
      StationAlarmsOptions options;
      options.program = "tavelor-sim";
      options.report = [this](const std::string &line) { reports.push_back(line); };
      alarms = std::make_unique<StationAlarms>(*controller, *record, meter, writing, options);
    };
    start(cardBase);
    // Drops the log and the view's calls left by the start. alarmEvents and reports stay, so a
    // test sees what the load raised or reported.
    takeLog();
    view.take();
  }
  void TearDown() override { alarms.reset(); }
  // The actions recorded for `name` since the last call.
  std::vector<std::string> actions(std::string_view name) {
    std::vector<std::string> taken;
    // The exchange empties the whole list, so events of other alarms are dropped as well. The
    // action starts at index 10, behind the ten characters of "action":", and ends at the next
    // quote: "action":"raised","name":... gives raised.
    for (const std::string &e : std::exchange(alarmEvents, {}))
      if (e.find("\"name\":\"" + std::string(name) + "\"") != std::string::npos)
        taken.push_back(e.substr(10, e.find('"', 10) - 10));
    return taken;
  }

  std::unique_ptr<RunRecord> record;
  VolumeMeter meter;
  WriteFailures writing;
  std::unique_ptr<StationAlarms> alarms;
  std::vector<std::string> alarmEvents;
  std::vector<std::string> reports;
};

using Actions = std::vector<std::string>;

TEST_F(StationAlarmsTest, EachCauseRaisesItsAlarmOnceAndItsEndLetsItClear) {
  // cause must raise the alarm, causeAgain must not raise it a second time while it is active, and
  // gone ends the cause after the acknowledgement, which clears it.
  struct Case {
    AlarmKind kind;
    std::function<void()> cause, causeAgain, gone;
  };
  // 0.1 min is 6000 ms, so a tick at 7500 finds both valve steps 1500 ms late.
  const auto lateStep = [this] {
    controller->menuCommand(id::kRun);
    tickAt(6000 + 1500); // both valves are due at 0.1 min
  };
  const std::vector<Case> cases = {
      {AlarmKind::kCardLost, [this] { alarms->cardLink(CardLink::kLost, "labjack:lab:502"); },
       [this] { alarms->cardLink(CardLink::kUnreachable, "labjack:lab:502"); },
       [this] { alarms->cardLink(CardLink::kUp, "labjack:lab:502"); }},
      {AlarmKind::kStoppedUnexpectedly,
       [this] {
         controller->menuCommand(id::kRun);
         // A stop that no one of the station asked for.
         controller->unattended([this] { controller->menuCommand(id::kStop); }, "cycle");
       },
       [this] {
         // Run ends this cause, but the alarm is not yet acknowledged and stays active, so the
         // second stop adds no event.
         controller->menuCommand(id::kRun);
         controller->unattended([this] { controller->menuCommand(id::kStop); }, "cycle");
       },
       [this] { controller->menuCommand(id::kRun); }},
      {AlarmKind::kValveLate, lateStep, [this] { tickAt(6000 + 1600); },
       [this] {
         tickAt(120000); // the next cycle
         tickAt(6000);
       }},
      {AlarmKind::kVolume,
       [this] {
         // 13 s at 5 ml a minute give about 1.08 ml, just above the 1 ml limit that the loop below
         // sets before the cause.
         meter.setOutput(0, 4095, true, 1); // 5 ml a minute
         meter.advance(13000);
         alarms->poll();
       },
       [this] {
         meter.advance(60000);
         alarms->poll();
       },
       [this] {
         meter.resetTotal();
         alarms->poll();
       }},
      {AlarmKind::kRecordFailing,
       [this] {
         // kRecord and kState feed the same alarm: the state failing while the record already
         // fails raises nothing new, and both are ended before it is expected to clear.
         writing.set(WriteFailures::kRecord, true, "cannot write the record");
         alarms->poll();
       },
       [this] {
         writing.set(WriteFailures::kState, true, "cannot save the state");
         alarms->poll();
       },
       [this] {
         writing.set(WriteFailures::kRecord, false);
         writing.set(WriteFailures::kState, false);
         alarms->poll();
       }},
      {AlarmKind::kQueueInterrupted,
       [this] { alarms->setCondition(AlarmKind::kQueueInterrupted, true); },
       [this] { alarms->setCondition(AlarmKind::kQueueInterrupted, true); },
       [this] { alarms->setCondition(AlarmKind::kQueueInterrupted, false); }},
  };
  // open() remakes the controller, the record and the alarms but not meter and writing, so a case
  // that uses those must put them back in its gone step.
  for (const Case &c : cases) {
    const std::string name(alarmName(c.kind));
    open();
    // The volume alarm is off by default, with a limit of 1000 ml, so it is turned on here with 1
    // ml. Reading the "set" event next also empties the list before the cause.
    ASSERT_EQ(alarms->change({AlarmKind::kVolume, true, 1.0}, "keyboard:ada"), "");
    ASSERT_EQ(actions("volume"), Actions{"set"});
    c.cause();
    EXPECT_EQ(actions(name), Actions{"raised"}) << name;
    ASSERT_NE(alarms->board().find(c.kind), nullptr) << name;
    EXPECT_NE(alarms->board().find(c.kind)->text, "") << name << ": every alarm tells its cause";
    c.causeAgain();
    EXPECT_EQ(actions(name), Actions{}) << name << ": raised once";
    // Acknowledging does not end an alarm whose cause persists: the event is "acknowledged", and
    // "cleared" follows when the cause goes.
    EXPECT_EQ(alarms->acknowledge(c.kind, "socket:ada"), AckResult::kAcknowledged) << name;
    EXPECT_EQ(actions(name), Actions{"acknowledged"}) << name << ": its cause is still there";
    c.gone();
    EXPECT_EQ(actions(name), Actions{"cleared"}) << name;
    EXPECT_EQ(alarms->activeLine(), "none") << name;
  }
}

TEST_F(StationAlarmsTest, StopsThatSomeoneAskedForRaiseNothing) {
  open();
  controller->menuCommand(id::kRun);
  controller->menuCommand(id::kStop);
  controller->menuCommand(id::kRun);
  controller->menuCommand(id::kRotatingStop);
  // A stop under one of these origins counts as asked for, unlike one under "cycle". Each needs a
  // Run first, or there would be no cycle to stop.
  for (const char *by : {"request", "web", "mqtt", "queue", "keyboard:ada", "socket:ada"}) {
    controller->menuCommand(id::kRun);
    controller->unattended([this] { controller->menuCommand(id::kStop); }, by);
  }
  controller->menuCommand(id::kRun);
  // finish() with the cycle running and no signal named is an ordinary exit; the signal test below
  // is the counterpart.
  controller->finish(); // Exit
  EXPECT_EQ(actions("stopped_unexpectedly"), Actions{});
}

TEST_F(StationAlarmsTest, TheStopAfterTheCardIsLostIsUnexpected) {
  open();
  controller->menuCommand(id::kRun);
  // As the link's watch does it: the station hears of the loss, then the cycle is stopped.
  alarms->cardLink(CardLink::kLost, "labjack:lab:502");
  controller->stopForLostCard("Connection to the LabJack at lab lost; the cycle was stopped.");
  EXPECT_EQ(actions("stopped_unexpectedly"), Actions{"raised"});
  ASSERT_NE(alarms->board().find(AlarmKind::kStoppedUnexpectedly), nullptr);
  // No cycle was completed, hence 0. The reason comes from the lost link, not from the message
  // given to stopForLostCard().
  EXPECT_EQ(alarms->board().find(AlarmKind::kStoppedUnexpectedly)->text,
            "the cycle stopped after 0 cycles: the card's link was lost");
  // The next stop is the operator's again.
  controller->menuCommand(id::kRun);
  controller->menuCommand(id::kStop);
  EXPECT_EQ(actions("stopped_unexpectedly"), Actions{});
}

TEST_F(StationAlarmsTest, AnExitByASignalStopsTheCycleUnexpectedly) {
  open();
  controller->menuCommand(id::kRun);
  // The valve step is taken on time, so no valve_late joins the one event expected below; the tick
  // at 120000 then completes the cycle counted in the text.
  tickAt(6000);
  tickAt(120000);
  // Must come before finish(), which stops the cycle and raises the alarm with the signal's name
  // in its text.
  alarms->setExitBySignal("SIGTERM");
  controller->finish();
  ASSERT_EQ(alarmEvents.size(), 1u);
  EXPECT_EQ(alarmEvents[0], R"("action":"raised","name":"stopped_unexpectedly",)"
                            R"("text":"the cycle stopped after 1 cycles: the program was ended by )"
                            R"(SIGTERM"})");
}

TEST_F(StationAlarmsTest, NoCardAtStartRaisesCardLost) {
  open(std::nullopt);
  ASSERT_EQ(alarmEvents.size(), 1u);
  EXPECT_EQ(alarmEvents[0],
            R"("action":"raised","name":"card_lost","text":"no card answers at $23A at start"})");
  EXPECT_EQ(alarms->activeLine(), "card_lost");
}

TEST_F(StationAlarmsTest, SettingsAreSavedWithTheKeysOfOthersAndChecked) {
  // "pager" inside a known alarm and "site" at the top level are keys the alarms do not know. They
  // are no damage, so nothing is reported, and the save must write them back.
  std::ofstream(dir.file("tavelor-alarms.json"))
      << R"({"valve_late": {"enabled": true, "limit_ms": 250, "pager": "lab-3"}, "site": [1]})";
  open();
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(alarms->board().setting(AlarmKind::kValveLate).limit, 250);
  EXPECT_EQ(alarms->change({AlarmKind::kCardLost, std::nullopt, 5.0}, "keyboard:ada"),
            "card_lost has no limit");
  EXPECT_EQ(alarms->change({AlarmKind::kValveLate, std::nullopt, 0.0}, "keyboard:ada"),
            "the limit must be above 0");
  // An empty answer means the change was accepted; a refusal returns its reason. The save writes
  // the known alarms, with defaults for those the file lacked, and keeps "pager" in its object and
  // "site" at the end.
  EXPECT_EQ(alarms->change({AlarmKind::kValveLate, false, 500.0}, "keyboard:ada"), "");
  EXPECT_EQ(
      fileText(dir.file("tavelor-alarms.json")),
      R"({"card_lost": {"enabled": true}, "stopped_unexpectedly": {"enabled": true}, )"
      R"("valve_late": {"enabled": false, "limit_ms": 500, "pager": "lab-3"}, )"
      R"("volume": {"enabled": false, "limit_ml": 1000}, "record_failing": {"enabled": true}, )"
      R"("queue_interrupted": {"enabled": true}, "site": [1]})"
      "\n");
}

TEST_F(StationAlarmsTest, ADamagedFileIsToldOnceGivesTheDefaultsAndIsKeptBeforeItIsReplaced) {
  // Valid JSON with two wrong values: "yes" is not a boolean and 1 is not an object. Damage is
  // handled value by value, so the limit of 20 beside the bad "enabled" is still used.
  const std::string damaged = R"({"volume": {"enabled": "yes", "limit_ml": 20}, "card_lost": 1})";
  std::ofstream(dir.file("tavelor-alarms.json")) << damaged;
  open();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], "tavelor-sim: " + dir.file("tavelor-alarms.json") +
                            ": damaged (\"card_lost\" is not an object; \"volume\" has no true or "
                            "false \"enabled\"); the defaults are used for that, the rest as the "
                            "file has it; it is kept as " +
                            dir.file("tavelor-alarms.json") + ".damaged before it is replaced");
  EXPECT_TRUE(alarms->board().setting(AlarmKind::kCardLost).enabled);
  EXPECT_FALSE(alarms->board().setting(AlarmKind::kVolume).enabled);
  EXPECT_EQ(alarms->board().setting(AlarmKind::kVolume).limit, 20);
  EXPECT_EQ(fileText(dir.file("tavelor-alarms.json")), damaged) << "untouched until a save";

  ASSERT_EQ(alarms->change({AlarmKind::kVolume, true, std::nullopt}, "keyboard:ada"), "");
  EXPECT_EQ(fileText(dir.file("tavelor-alarms.json.damaged")), damaged);
  std::string why;
  // An empty why shows that the replaced file no longer holds anything damaged.
  const auto saved = parseAlarmSettings(fileText(dir.file("tavelor-alarms.json")), why);
  ASSERT_TRUE(saved);
  EXPECT_EQ(why, "");
  EXPECT_TRUE((*saved)[AlarmKind::kVolume].enabled);

  // JSON cut off in the middle gives no value to keep, so the defaults apply throughout, even for
  // the volume alarm turned on above. reports is emptied first because open() does not do it.
  std::ofstream(dir.file("tavelor-alarms.json")) << "{\"card_lost\": ";
  reports.clear();
  open();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("damaged (not JSON); the defaults are used;"), std::string::npos)
      << reports[0];
  EXPECT_EQ(alarms->board().settings(), AlarmSettings{});
}

// The station's own failures reach the alarm: a record that cannot be created, and the line
// in the station window.
TEST_F(StationAlarmsTest, ARecordThatCannotBeWrittenRaisesRecordFailing) {
  std::ofstream(dir.file("records")) << "a file where the records' folder goes";
  std::unique_ptr<Station> station;
  // Takes the place of the hook that open() would set, so the fixture's own record and alarms stay
  // unmade and the Station's are the ones tested.
  afterLoad = [&](const LoadOutcome &loaded) {
    station = std::make_unique<Station>(
        *controller, StationOptions{"tavelor-sim", "test", "simulated", {}, nullptr});
    station->recordStart(loaded);
  };
  startQuietly();
  station->alarms().poll();
  StationSnapshot snapshot;
  station->fillSnapshot(snapshot);
  EXPECT_EQ(snapshot.alarms, "record_failing");
  const ActiveAlarm *alarm = station->alarms().board().find(AlarmKind::kRecordFailing);
  ASSERT_NE(alarm, nullptr);
  EXPECT_NE(alarm->text.find("cannot create the record"), std::string::npos) << alarm->text;
  station.reset();
}

} // namespace
} // namespace tavelor
