// What the controller tells its observers: each event once, after the card work it reports,
// in the order it happened.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cycle/controller.h"
#include "helpers/recording_view.h"
#include "helpers/temp_dir.h"
#include "model/ids.h"
#include "model/number_text.h"
#include "sim/simulated_card.h"
#include "station/record_events.h"

namespace tavelor {
namespace {

std::string text(Real6 v) { return realToText(v, 4); }

// Each event as a line, with the card's access count at the moment it was told.
class EventLines final : public ControllerObserver {
public:
  explicit EventLines(const SimulatedCard &card) : card_(card) {}
  std::vector<std::string> lines;

  void onProbe(std::uint16_t address, bool answers) override {
    add("probe " + std::to_string(address) + (answers ? " answers" : " silent"));
  }
  void onRunStarted() override { add("run"); }
  void onSpeed(const SpeedEvent &e) override {
    add("speed " + std::string(sourceName(e.source)) + " " + std::to_string(e.index) + " " +
        text(e.value) + " dac " + std::to_string(e.dacCount) +
        (e.source == EventSource::kCycle ? " due " + text(e.due) + " at " + text(e.at) : ""));
  }
  void onValve(const ValveEvent &e) override {
    add(std::string("valve ") + std::to_string(e.valve) +
        (e.source == EventSource::kCycle ? " cycle due " + text(e.due) + " at " + text(e.at)
                                         : " manual"));
  }
  void onRestart(std::uint32_t cycle) override { add("restart " + std::to_string(cycle)); }
  void onRunStopped(StopCause cause, std::uint32_t cycles) override {
    const char *how = cause == StopCause::kStop   ? "Stop"
                      : cause == StopCause::kExit ? "exit"
                                                  : "Rotating stop";
    add(std::string("stop ") + how + " " + std::to_string(cycles));
  }
  void onRotation(RunState state) override { add("rotation " + std::to_string(state)); }
  void onDirection(Direction d) override { add("direction " + std::to_string(d)); }
  void onFast() override { add("fast"); }
  void onEdit(int field, std::string_view before, std::string_view t) override {
    add("edit " + std::to_string(field) + " " + std::string(before) + " > " + std::string(t));
  }
  void onMethod(MethodChange change, int slot, std::string_view name) override {
    const char *what = change == MethodChange::kSelect   ? "select"
                       : change == MethodChange::kInsert ? "insert"
                                                         : "delete";
    add(std::string("method ") + what + " " + std::to_string(slot) + " " + std::string(name));
  }
  void onSave(const ConfigResult &r) override { add("save " + std::to_string(r.error)); }
  void onExit() override { add("exit"); }

  // Lines whose access count moved since the previous one, for checking the order against the
  // card.
  std::vector<std::uint64_t> accessCounts;

private:
  void add(std::string line) {
    lines.push_back(std::move(line));
    accessCounts.push_back(card_.accessCount());
  }
  const SimulatedCard &card_;
};

class ControllerEventsTest : public ::testing::Test {
protected:
  void SetUp() override {
    controller.setView(&view);
    controller.setCycleTimer(&view);
    controller.setCycleTimer(&view);
    controller.setChartRect(chartRectForScreen(800, 600));
    controller.addObserver(&events);
    ASSERT_TRUE(controller.loadConfiguration().result.ok());
    controller.setUp();
  }
  std::vector<std::string> take() {
    std::vector<std::string> taken;
    taken.swap(events.lines);
    events.accessCounts.clear();
    return taken;
  }
  void tickAt(std::uint32_t ms) {
    clock.set(controller.cycleStartTick() + ms);
    controller.onCycleTick();
  }

  testing::TempDir dir{"tavelor-events"};
  SimulatedCard simulated{kDefaultPort};
  InterfaceCard card{simulated, kDefaultPort};
  ManualTickClock clock{1000};
  testing::RecordingView view;
  Controller controller{{card, clock, dir.path()}};
  EventLines events{simulated};
};

TEST_F(ControllerEventsTest, ACycleTellsItsStepsSpeedsRestartsAndItsStop) {
  // The set-up's writes: the empty method's, then the working method's.
  EXPECT_EQ(take(),
            (std::vector<std::string>{"speed setup 0 0.0000 dac 0", "speed setup 0 1.5000 dac 1229",
                                      "probe 570 answers"}));
  controller.menuCommand(id::kRun);
  tickAt(55);
  tickAt(6000); // 0.1 minute: both valves of the default method step on one pulse
  tickAt(6055);
  const std::uint64_t before = simulated.accessCount();
  tickAt(120000); // the cycle's end: the pump time of 2 minutes is due, then the restart
  EXPECT_EQ(events.accessCounts.back(), before + 1005); // told after the tick's card work
  tickAt(6000);
  controller.menuCommand(id::kStop);
  EXPECT_EQ(take(),
            (std::vector<std::string>{
                "run", "valve 1 cycle due 0.1000 at 0.1000", "valve 2 cycle due 0.1000 at 0.1000",
                "speed cycle 1 0.0000 dac 0 due 2.0000 at 2.0000", "restart 2",
                "speed cycle 0 1.5000 dac 1229 due 0.0000 at 0.1000",
                "valve 1 cycle due 0.1000 at 0.1000", "valve 2 cycle due 0.1000 at 0.1000",
                "stop Stop 1"}));
}

TEST_F(ControllerEventsTest, HandControlsEditsMethodsAndSavesAreTold) {
  take();
  controller.menuCommand(id::kFastRotation); // from stopped: rotating by hand first
  controller.menuCommand(id::kValve2Next);
  controller.menuCommand(id::kNextSpeed);
  controller.menuCommand(id::kRightDirection);
  controller.menuCommand(id::kRightDirection); // no change, nothing told
  controller.menuCommand(id::kRotatingStop);
  EXPECT_EQ(take(), (std::vector<std::string>{
                        "rotation 204", "speed fast 0 5.0000 dac 4095", "fast", "valve 2 manual",
                        "speed manual 0 1.5000 dac 1229", "direction 207", "rotation 202"}));

  controller.menuCommand(id::kRun);
  controller.fieldNotified(id::kValve1Edit, "0.1", false); // a focus report: no change
  controller.fieldNotified(id::kValve1Edit, "0.2,0.3", true);
  controller.menuCommand(id::kRotatingStop);
  controller.fieldNotified(id::kValve1Edit, "0.4", true); // not during a run
  EXPECT_EQ(take(),
            (std::vector<std::string>{"run", "edit 963 0.1 > 0.2,0.3", "stop Rotating stop 0"}));

  view.methodNames.push_back("Second");
  controller.menuCommand(id::kInsertMethod);
  controller.menuCommand(methodEntryId(1));
  view.methodNumbers.push_back("0");
  controller.menuCommand(id::kDeleteMethod);
  controller.menuCommand(id::kConfigWrite);
  controller.menuCommand(id::kRun);
  controller.finish();
  EXPECT_EQ(take(), (std::vector<std::string>{"method insert 0 Second", "method select 1 Standard",
                                              "method delete 1 Standard", "save 0", "run",
                                              "stop exit 0", "exit"}));
}

// Every write of a new DAC count is told once, with what caused it; a write of the count the
// card holds is not.
TEST_F(ControllerEventsTest, EveryNewDacCountIsToldWithItsCause) {
  view.calibrationTexts.push_back(std::pair<std::string, std::string>{"2", "1"});
  controller.menuCommand(id::kCalibration);
  controller.menuCommand(id::kRotatingStart);
  take();
  struct Case {
    const char *what;
    std::function<void()> operation;
    std::vector<std::string> told;
  };
  const Case cases[] = {
      {"a typed speed while turning by hand",
       [&] { controller.fieldNotified(id::kSpeedEdit, "4", true); },
       {"speed typed 0 4.0000 dac 3276"}},
      {"the same text again", [&] { controller.fieldNotified(id::kSpeedEdit, "4", true); }, {}},
      {"fast rotation",
       [&] { controller.menuCommand(id::kFastRotation); },
       {"speed fast 0 5.0000 dac 4095", "fast"}},
      {"fast again: the card holds its count",
       [&] { controller.menuCommand(id::kFastRotation); },
       {"fast"}},
      {"Next by hand ends it",
       [&] { controller.menuCommand(id::kNextSpeed); },
       {"speed manual 0 4.0000 dac 3276"}},
      {"another output mode",
       [&] { controller.menuCommand(id::kPumpSpeed); },
       {"speed mode 0 4.0000 dac 1638"}},
      {"back to volts",
       [&] { controller.menuCommand(id::kOutputVoltage); },
       {"speed mode 0 4.0000 dac 3276"}},
      {"a running cycle's tick after fast rotation",
       [&] {
         controller.menuCommand(id::kRun);
         controller.menuCommand(id::kFastRotation);
         tickAt(55);
       },
       {"run", "speed fast 0 5.0000 dac 4095", "fast", "speed fast_end 0 4.0000 dac 3276"}},
      {"Next in a cycle after fast rotation",
       [&] {
         controller.menuCommand(id::kFastRotation);
         controller.menuCommand(id::kNextSpeed);
       },
       {"speed fast 0 5.0000 dac 4095", "fast", "speed fast_end 0 4.0000 dac 3276"}},
      {"Rotating stop after fast rotation",
       [&] {
         controller.menuCommand(id::kFastRotation);
         controller.menuCommand(id::kRotatingStop);
       },
       {"speed fast 0 5.0000 dac 4095", "fast", "speed fast_end 0 4.0000 dac 3276",
        "stop Rotating stop 0"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    c.operation();
    EXPECT_EQ(take(), c.told);
  }
}

// New calibration factors reach the card at its next write: that write is told as theirs;
// another method's speed is told as the method's.
TEST_F(ControllerEventsTest, CalibrationAndMethodWritesAreToldAsTheirs) {
  controller.menuCommand(id::kPumpSpeed);
  controller.menuCommand(id::kRotatingStart);
  controller.fieldNotified(id::kSpeedEdit, "40", true);
  take();
  view.calibrationTexts.push_back(std::pair<std::string, std::string>{"20", "1"});
  controller.menuCommand(id::kCalibration);
  EXPECT_TRUE(take().empty()); // nothing written yet
  controller.menuCommand(id::kNextSpeed);
  EXPECT_EQ(take(), std::vector<std::string>{"speed manual 0 40.0000 dac 1638"});
  view.calibrationTexts.push_back(std::pair<std::string, std::string>{"10", "1"});
  controller.menuCommand(id::kCalibration);
  controller.menuCommand(id::kRotatingStop);
  EXPECT_EQ(take(),
            (std::vector<std::string>{"speed calibration 0 40.0000 dac 3276", "rotation 202"}));

  view.methodNames.push_back("Second");
  controller.menuCommand(id::kInsertMethod);
  controller.menuCommand(methodEntryId(1));
  take();
  // A typed text during fast rotation is told as typed.
  controller.menuCommand(id::kFastRotation);
  controller.fieldNotified(id::kSpeedEdit, "1", true);
  EXPECT_EQ(take(), (std::vector<std::string>{"rotation 204", "speed fast 0 5.0000 dac 4095",
                                              "fast", "speed typed 0 1.0000 dac 82"}));
  controller.menuCommand(methodEntryId(0));
  EXPECT_EQ(take(), (std::vector<std::string>{"speed method 0 40.0000 dac 3276",
                                              "method select 0 Second"}));
}

// A network card's lost link stops a running cycle as Stop does, with its one message; with no
// cycle running it does nothing.
TEST_F(ControllerEventsTest, ALostCardStopsARunningCycleWithOneMessage) {
  view.take();
  EXPECT_FALSE(controller.stopForLostCard("lost"));
  EXPECT_TRUE(view.take().empty());
  controller.startCycle();
  take();
  view.take();
  EXPECT_TRUE(controller.stopForLostCard("Connection lost; the cycle was stopped."));
  EXPECT_EQ(controller.runState(), kStopped);
  EXPECT_EQ(take(), std::vector<std::string>{"stop Stop 0"});
  const std::vector<std::string> calls = view.take();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "warning Connection lost; the cycle was stopped.");
}

// A status reader sees what the window shows: no time once the cycle is stopped.
TEST_F(ControllerEventsTest, StopClearsTheTimeTextTheControllerHolds) {
  controller.startCycle();
  tickAt(6000);
  EXPECT_EQ(controller.lastTimeText(), "0.10");
  controller.stopCycle();
  EXPECT_EQ(controller.lastTimeText(), "");
}

// Who acts is the innermost: a command the cycle's end starts is that command's, the rest of
// the tick the cycle's, and what follows the operator's again, also after a command that threw.
TEST_F(ControllerEventsTest, TheInnermostActorIsTheRequesterAndTheOuterOneComesBack) {
  struct Requesters final : ControllerObserver {
    Controller *c = nullptr;
    std::vector<std::string> seen;
    void onRestart(std::uint32_t) override {
      seen.push_back(std::string(c->requester()));
      c->unattended(
          [&] { seen.push_back(std::string(c->requester()) + "/" + std::string(c->claimedBy())); },
          "queue", "q1");
      seen.push_back(std::string(c->requester()));
    }
  } requesters;
  requesters.c = &controller;
  controller.addObserver(&requesters);
  controller.setOperatorOrigin("keyboard:ada");
  EXPECT_EQ(controller.requester(), "keyboard:ada");
  controller.menuCommand(id::kRun);
  tickAt(120000);
  EXPECT_EQ(requesters.seen, (std::vector<std::string>{"cycle", "queue/q1", "cycle"}));
  EXPECT_EQ(controller.requester(), "keyboard:ada");
  EXPECT_EQ(controller.claimedBy(), "");
  EXPECT_THROW(controller.unattended([] { throw std::runtime_error("no"); }, "mqtt", "eve"),
               std::runtime_error);
  EXPECT_EQ(controller.requester(), "keyboard:ada");
  EXPECT_EQ(controller.claimedBy(), "");
  EXPECT_FALSE(controller.inUnattended());
  controller.removeObserver(&requesters);
}

} // namespace
} // namespace tavelor
