// The cycle runner on the bare controller: Run, the ticks with their restart and the wrap of
// the tick count, and Stop, read from the simulated card's log and the view's calls.
#include "controller_fixture.h"

#include "cycle/cycle_tick.h"

namespace tavelor::testing {
namespace {

using ControllerRunTest = ControllerTest;

const Calls kRunCalls = {"radio 205 0", "radio 204 1", "mark 204 1",
                         "mark 205 0",  "timer start", "status Working"};

TEST_F(ControllerRunTest, RunChecksRotatingStartThenStartsTheTimerAndTheClock) {
  startQuietly();
  clock.set(77777);
  ctl().menuCommand(id::kRun);
  // Rotating stop cleared (no radio checked: the stopped write), then Rotating start set.
  EXPECT_EQ(takeLog(), Accesses().outputs(kDac15, 0x01).outputs(kDac15, 0x03).entries);
  EXPECT_EQ(view.take(), kRunCalls);
  EXPECT_EQ(ctl().runState(), kCycleRunning);
  EXPECT_EQ(ctl().cycleStartTick(), 77777u);
  EXPECT_EQ(ctl().lastTimeText(), "");
}

TEST_F(ControllerRunTest, RunWhileRunningDoesNothingAndRunWhileRotatingStartsTheCycleAtZero) {
  startQuietly();
  ctl().menuCommand(id::kRotatingStart);
  EXPECT_EQ(ctl().runState(), kRotatingByHand);
  clock.advance(1234);
  takeLog();
  view.take();
  ctl().buttonCommand(id::kRun);
  // Rotating start is checked all along: both group actions find it so.
  EXPECT_EQ(takeLog(), Accesses().outputs(kDac15, 0x03).outputs(kDac15, 0x03).entries);
  EXPECT_EQ(view.take(), (Calls{"radio 205 0", "mark 204 1", "mark 205 0", "radio 204 1",
                                "mark 204 1", "mark 205 0", "timer start", "status Working"}));
  EXPECT_EQ(ctl().cycleStartTick(), clock.now());

  clock.advance(999);
  ctl().menuCommand(id::kRun);
  EXPECT_TRUE(takeLog().empty());
  EXPECT_TRUE(view.take().empty());
  EXPECT_EQ(ctl().cycleStartTick(), clock.now() - 999);
}

TEST_F(ControllerRunTest, EachTickWritesAndPulsesAndTheDefaultMethodRestartsAfterTwoMinutes) {
  startQuietly();
  ctl().startCycle();
  takeLog();
  view.take();
  struct Tick {
    std::uint32_t ms; // since the cycle's start, which a restart takes anew
    Accesses card;
    Calls calls;
    bool restarted;
  };
  const Accesses idle = Accesses().outputs(kDac15, 0x03).pulse(0x03, 0x03);
  const Tick ticks[] = {
      {0, idle, {"time 0.00", "cursor 35"}, false},
      {5999, idle, {"time 0.10", "cursor 72"}, false},
      // Both valves are due at 0.1 minutes; the time text is unchanged and not sent again.
      {6000, Accesses().outputs(kDac15, 0x03).pulse(0x0F, 0x03), {"cursor 73"}, false},
      {6055, idle, {"cursor 73"}, false},
      {60000, idle, {"time 1.00", "cursor 410"}, false},
      // The single pump time is passed first: speeds entry 1 is 0.
      {120000, Accesses().outputs(0, 0x03).pulse(0x03, 0x03), {"time 2.00", "cursor 785"}, true},
      {55, idle, {"time 0.00", "cursor 35"}, false},
      {6000, Accesses().outputs(kDac15, 0x03).pulse(0x0F, 0x03), {"time 0.10", "cursor 73"}, false},
  };
  for (const Tick &t : ticks) {
    SCOPED_TRACE(t.ms);
    const std::uint32_t startBefore = ctl().cycleStartTick();
    const CycleTickStep step = tickAt(t.ms);
    EXPECT_EQ(takeLog(), t.card.entries);
    EXPECT_EQ(view.take(), t.calls);
    EXPECT_EQ(step.restarted, t.restarted);
    EXPECT_EQ(ctl().cycleStartTick(), t.restarted ? startBefore + t.ms : startBefore);
    EXPECT_EQ(ctl().runState(), kCycleRunning);
    EXPECT_EQ(ctl().controlLatch(), 0x03);
  }
  EXPECT_EQ(simulated->valvePulses(1), 2u);
  EXPECT_EQ(simulated->valvePulses(2), 2u);
}

TEST_F(ControllerRunTest, TheTickCountWrapsAroundWithoutShiftingTheCycle) {
  for (const std::uint32_t first : {0xFFFFF000u, 0xFFFFFFFFu, 0x7FFFF000u}) {
    SCOPED_TRACE(first);
    clock.set(first);
    start();
    ctl().startCycle();
    clock.advance(6000); // across 2^32 (or 2^31)
    const CycleTickStep step = ctl().onCycleTick();
    EXPECT_EQ(step.t, elapsedMinutes(6000, 0));
    EXPECT_TRUE(step.due.valve1 && step.due.valve2);
    EXPECT_EQ(ctl().lastTimeText(), "0.10");
    clock.advance(114000); // two minutes in all
    EXPECT_TRUE(ctl().onCycleTick().restarted);
    EXPECT_EQ(ctl().cycleStartTick(), first + 120000u);
  }
}

TEST_F(ControllerRunTest, AClockBehindTheCycleStartGivesANegativeTimeAndNothingDue) {
  startQuietly();
  ctl().startCycle();
  view.take();
  const CycleTickStep step = tickAt(static_cast<std::uint32_t>(-1000));
  EXPECT_FALSE(step.due.valve1 || step.due.valve2 || step.restarted);
  EXPECT_EQ(step.cursorX, 29); // 35 - round(6.25)
  EXPECT_EQ(view.take(), (Calls{"time -0.02", "cursor 29"}));
}

// A clock that moves on one millisecond at every reading.
class SteppingClock final : public TickClock {
public:
  std::uint32_t now() const override { return now_++; }
  mutable std::uint32_t now_ = 1000;
};

TEST_F(ControllerRunTest, TheRestartTakesTheClockAgainAfterTheTicksWork) {
  SteppingClock stepping;
  simulated = std::make_unique<SimulatedCard>(kBase);
  card = std::make_unique<InterfaceCard>(*simulated, kDefaultPort);
  Controller c({*card, stepping, dir.path()});
  c.setChartRect(chartRectForScreen(800, 600));
  ASSERT_TRUE(c.loadConfiguration().result.ok());
  c.setUp();
  c.startCycle();
  const std::uint32_t started = c.cycleStartTick();
  stepping.now_ = started + 120000; // read once for t, once more for the restart
  ASSERT_TRUE(c.onCycleTick().restarted);
  EXPECT_EQ(c.cycleStartTick(), started + 120001);
}

TEST_F(ControllerRunTest, StopAndRotatingStopFromEveryState) {
  struct Case {
    const char *name;
    Prepare before;
    int command;
    Accesses card;
    Calls calls;
  };
  // Rotating stop, then Stop's own cursor, chart and time text.
  const Calls stopFromRunning = {"radio 204 0", "radio 205 1", "mark 204 0", "mark 205 1",
                                 "timer stop",  "status",      "erase"};
  const Calls stopTail = {"erase", "draw", "time"};
  auto plus = [](Calls a, const Calls &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // From stopped, Rotating stop is checked for both group actions.
  const Calls stopFromStopped = {"radio 204 0", "mark 204 0", "mark 205 1",  "timer stop",
                                 "status",      "erase",      "radio 205 1", "mark 204 0",
                                 "mark 205 1",  "timer stop", "status",      "erase"};
  auto running = [this](Controller &c) {
    c.startCycle();
    tickAt(6000);
  };
  const Accesses fromTurning = Accesses().outputs(kDac15, 0x03).outputs(kDac15, 0x01);
  const Case cases[] = {
      {"Stop when stopped",
       {},
       id::kStop,
       Accesses().repeat(2, kDac15, 0x01),
       plus(stopFromStopped, stopTail)},
      {"Stop when running", running, id::kStop, fromTurning, plus(stopFromRunning, stopTail)},
      {"Stop when rotating", rotateByHand, id::kStop, fromTurning, plus(stopFromRunning, stopTail)},
      // Rotating stop keeps the chart, the cursor's erasing aside, and the last time text.
      {"Rotating stop when running", running, id::kRotatingStop, fromTurning, stopFromRunning},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    startQuietly();
    if (c.before)
      c.before(ctl());
    takeLog();
    view.take();
    ctl().menuCommand(c.command);
    EXPECT_EQ(takeLog(), c.card.entries);
    EXPECT_EQ(view.take(), c.calls);
    EXPECT_EQ(ctl().runState(), kStopped);
    EXPECT_TRUE(ctl().menuChecked(id::kRotatingStop));
    EXPECT_FALSE(ctl().menuChecked(id::kRotatingStart));
  }
}

} // namespace
} // namespace tavelor::testing
