// Start-up, the cycle runner and the manual controls, read from the simulated card's log.
#include "main_window_fixture.h"

#include "model/config_image_io.h"
#include "model/ids.h"

namespace tavelor::testing {
namespace {

// Checks what the window, its keys and its menu make the controller write to the card. Tests call
// start(), issue commands or move the manual clock, and compare the port log with a sequence put
// together from outputs(), pulse() and concat(). takeLog() also empties the log, so an expectation
// covers only the accesses since the previous call, and a bare takeLog() drops what came before.
// The tests deliver the ticks themselves, through tickAt() or onCycleTick().
constexpr std::uint16_t kBase = 0x23A;
// In the latch values below, 0x01 goes with left, 0x02 with rotating, 0x04 with a step of valve 1
// and 0x08 with a step of valve 2. So 0x0F is left, rotating and both valves.
constexpr std::uint16_t kLatch = 0x23B;
// The half goes up: 0x04CD is 1229, not 1228.
constexpr std::uint16_t kDac15 = 0x04CD; // 1.5 V: 1228.50… counts

using RunTest = MainWindowTest;

// One full setting of the card: the DAC word first, then the latch byte. The order counts, because
// logs are compared entry by entry.
std::vector<AccessEntry> outputs(std::uint16_t dac, std::uint8_t latch) {
  return {outw(kBase, dac), outb(kLatch, latch)};
}

// The latch is written, its port read 1001 times and the latch written again; the equal reads
// stand in the log as one entry with a count. When raised equals after, no valve moves.
std::vector<AccessEntry> pulse(std::uint8_t raised, std::uint8_t after) {
  return {outb(kLatch, raised), inb(kLatch, 0xFF, 1001), outb(kLatch, after)};
}

std::vector<AccessEntry> concat(std::initializer_list<std::vector<AccessEntry>> parts) {
  std::vector<AccessEntry> all;
  for (const auto &p : parts)
    all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST_F(RunTest, StartUpWritesTheCardFiveTimesThenProbesIt) {
  start();
  // Four radio actions of the control refresh (before the schedule has a speed), the
  // schedule's own write, then the probe.
  const auto expected = concat({outputs(0, 0x01),
                                outputs(0, 0x01),
                                outputs(0, 0x01),
                                outputs(0, 0x01),
                                outputs(kDac15, 0x01),
                                {inb(kBase, 0x1C)}});
  EXPECT_EQ(takeLog(), expected);
  EXPECT_EQ(controller->runState(), kStopped);
  // Latch 0x01 in all five settings above agrees with these two: stopped and left.
  EXPECT_TRUE(controls().rotationGroup->radio(id::kRotatingStop)->isChecked());
  EXPECT_TRUE(controls().directionGroup->radio(id::kLeftDirection)->isChecked());
  EXPECT_TRUE(menu().isChecked(id::kRotatingStop));
  EXPECT_TRUE(menu().isChecked(id::kLeftDirection));
  EXPECT_TRUE(menu().isChecked(id::kOutputVoltage));
  EXPECT_TRUE(menu().isChecked(id::kMethodEntryFirst));
  EXPECT_EQ(menu().text(id::kMethodEntryFirst), QStringLiteral("&0 - Standard"));
  EXPECT_EQ(controls().cycleEdit->text(), QStringLiteral("2"));
  EXPECT_EQ(controls().speedEdit->text(), QStringLiteral("1.5"));
}

TEST_F(RunTest, DefaultMethodStepsBothValvesOnOnePulseAndRestartsAfterTwoMinutes) {
  start();
  takeLog();
  QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier);
  EXPECT_EQ(controller->runState(), kCycleRunning);
  EXPECT_TRUE(timer.isActive());
  EXPECT_EQ(controls().statusText->text(), QStringLiteral("Working"));
  // Run sets the card twice, first still as stopped (0x01), then with the rotation bit (0x03).
  EXPECT_EQ(takeLog(), concat({outputs(kDac15, 0x01), outputs(kDac15, 0x03)}));

  tickAt(0);
  // A tick pulses the latch even when no valve is due, so both latch values are 0x03.
  EXPECT_EQ(takeLog(), concat({outputs(kDac15, 0x03), pulse(0x03, 0x03)}));
  EXPECT_EQ(controls().currentTimeText->text(), QStringLiteral("0.00"));

  // 5999 ms is 0.09998 minutes, one millisecond short of the valve time.
  tickAt(5999);
  EXPECT_EQ(takeLog(), concat({outputs(kDac15, 0x03), pulse(0x03, 0x03)}));
  tickAt(6000); // 0.1 minutes: both valves are due
  EXPECT_EQ(takeLog(), concat({outputs(kDac15, 0x03), pulse(0x0F, 0x03)}));
  EXPECT_EQ(simulated->valvePulses(1), 1u);
  EXPECT_EQ(simulated->valvePulses(2), 1u);
  EXPECT_EQ(controls().currentTimeText->text(), QStringLiteral("0.10"));

  // The tick that ends the cycle passes the single pump time first: speeds entry 1 is 0.
  const std::uint32_t before = controller->cycleStartTick();
  tickAt(120000);
  EXPECT_EQ(takeLog(), concat({outputs(0, 0x03), pulse(0x03, 0x03)}));
  // The start moves by exactly one cycle of 2 minutes.
  EXPECT_EQ(controller->cycleStartTick(), before + 120000);
  // tickAt() reads the cycle start anew, so this is 55 ms into the second cycle: the voltage is
  // back, and the valves wait for 6000 ms again.
  tickAt(55);
  EXPECT_EQ(takeLog(), concat({outputs(kDac15, 0x03), pulse(0x03, 0x03)}));
  tickAt(6000);
  EXPECT_EQ(simulated->valvePulses(1), 2u);
}

// 0xFFFFF000 is 4096 below 2^32, so 6000 ms later the clock reads 1904. Unsigned 32-bit
// subtraction of the start still gives 6000; comparing the two ticks directly would put the
// present before the start.
TEST_F(RunTest, TheTickCountWrapsAroundWithoutShiftingTheCycle) {
  clock.set(0xFFFFF000u);
  start();
  controller->startCycle();
  clock.advance(6000); // across 2^32
  controller->onCycleTick();
  EXPECT_EQ(simulated->valvePulses(1), 1u);
  EXPECT_EQ(controls().currentTimeText->text(), QStringLiteral("0.10"));
}

TEST_F(RunTest, StopWhenStoppedWritesTwiceAndClearsTheTexts) {
  start();
  takeLog();
  QTest::keyClick(window.get(), Qt::Key_Escape);
  // Stop does not skip the card when there is nothing to stop; both settings are equal because the
  // pump was already at rest.
  EXPECT_EQ(takeLog(), concat({outputs(kDac15, 0x01), outputs(kDac15, 0x01)}));
  EXPECT_EQ(controller->runState(), kStopped);
  EXPECT_FALSE(timer.isActive());
  EXPECT_TRUE(controls().statusText->text().isEmpty());
  EXPECT_TRUE(controls().currentTimeText->text().isEmpty());
}

TEST_F(RunTest, RunWhileRunningDoesNothingAndRunWhileRotatingStartsAtZero) {
  start();
  window->command(id::kRotatingStart, CommandSource::kMenu);
  EXPECT_EQ(controller->runState(), kRotatingByHand);
  EXPECT_FALSE(timer.isActive());
  clock.advance(1234);
  window->command(id::kRun, CommandSource::kMenu);
  EXPECT_EQ(controller->runState(), kCycleRunning);
  // The 1234 ms of rotating by hand do not count: Run takes the present tick as its start.
  EXPECT_EQ(controller->cycleStartTick(), clock.now());
  takeLog();
  clock.advance(999);
  window->command(id::kRun, CommandSource::kControl);
  EXPECT_TRUE(takeLog().empty());
  // A second Run that restarted the cycle would make the start equal to now; it stays 999 ms back.
  EXPECT_EQ(controller->cycleStartTick(), clock.now() - 999);
}

// The first setting carries the state before the command, the second the state after it. From left
// and stopped, the right direction gives 0x01, then 0x00.
TEST_F(RunTest, MenuRadioCommandsRunTheirGroupActionTwice) {
  start();
  struct Case {
    int command;
    std::uint8_t firstLatch, secondLatch;
    RunState state;
  };
  // Left is checked at start-up, so "Left direction" still writes twice.
  const Case cases[] = {{id::kLeftDirection, 0x01, 0x01, kStopped},
                        {id::kRightDirection, 0x01, 0x00, kStopped},
                        {id::kRotatingStart, 0x00, 0x02, kRotatingByHand},
                        {id::kLeftDirection, 0x02, 0x03, kRotatingByHand},
                        {id::kRotatingStop, 0x03, 0x01, kStopped}};
  // The order of the rows matters: each begins in the state the row before left, so its firstLatch
  // repeats the previous secondLatch.
  for (const Case &c : cases) {
    takeLog();
    window->command(c.command, CommandSource::kMenu);
    EXPECT_EQ(takeLog(), concat({outputs(kDac15, c.firstLatch), outputs(kDac15, c.secondLatch)}))
        << c.command;
    EXPECT_EQ(controller->runState(), c.state) << c.command;
  }
  EXPECT_TRUE(menu().isChecked(id::kLeftDirection));
  EXPECT_FALSE(menu().isChecked(id::kRightDirection));
}

TEST_F(RunTest, FunctionKeysDriveThePumpAndTheValvesByHand) {
  start();
  takeLog();
  QTest::keyClick(window.get(), Qt::Key_F10); // fast rotation from stopped
  EXPECT_EQ(controller->runState(), kRotatingByHand);
  EXPECT_TRUE(menu().isChecked(id::kRotatingStart));
  EXPECT_EQ(takeLog(),
            concat({outputs(kDac15, 0x01), outputs(kDac15, 0x03), outputs(kMaxDacCount, 0x03)}));
  // The DAC went to its maximum without a change of the chosen output mode.
  EXPECT_EQ(controller->records().workingMethod.outputMode.get(), kModeVoltage);

  QTest::keyClick(window.get(), Qt::Key_F9); // next speed wraps back to entry 0
  EXPECT_EQ(takeLog(), outputs(kDac15, 0x03));
  EXPECT_EQ(controller->schedule().speedIndex, 0);

  QTest::keyClick(window.get(), Qt::Key_F11);
  // 0x07 is 0x03 with 0x04 added for valve 1, and 0x0B below has 0x08 for valve 2. The pump keeps
  // turning during the pulse.
  EXPECT_EQ(takeLog(), pulse(0x07, 0x03));
  QTest::keyClick(window.get(), Qt::Key_F12);
  EXPECT_EQ(takeLog(), pulse(0x0B, 0x03));
  EXPECT_EQ(simulated->valvePosition(1), 1);
  EXPECT_EQ(simulated->valvePosition(2), 1);
}

TEST_F(RunTest, NextSpeedByHandRunsThroughTheEntriesBeforeTheFirstZeroPumpTime) {
  start();
  controls().pumpEdit->setFocus();
  // Selecting everything makes the typed text replace the default instead of extending it.
  controls().pumpEdit->selectAll();
  QTest::keyClicks(controls().pumpEdit, "0.5,1");
  controls().speedEdit->selectAll();
  QTest::keyClicks(controls().speedEdit, "1,2,3");
  window->command(id::kRotatingStart, CommandSource::kMenu);
  std::vector<int> seen;
  for (int i = 0; i < 4; ++i) {
    window->command(id::kNextSpeed, CommandSource::kMenu);
    seen.push_back(controller->schedule().speedIndex);
  }
  // Two pump times stand against three speeds, so the third speed is not reached and entries 0 and
  // 1 take turns.
  EXPECT_EQ(seen, (std::vector<int>{1, 0, 1, 0}));
}

// A stored method without a cycle text runs the initial 2 minutes, and the cursor crosses the
// chart at their scale: half way after one minute.
TEST_F(RunTest, AStoredMethodWithoutCycleTextRunsTwoMinutesAcrossTheChart) {
  ControllerRecords stored;
  buildDefaults(stored);
  stored.image.table.methods[0].cycleText.assign("");
  // The file has to be in place before start(), which loads the configuration from this directory.
  ASSERT_TRUE(writeConfigImage(dir.path() + "/korvent.ini", imageBytes(stored.image)).ok());
  start();
  EXPECT_TRUE(controls().cycleEdit->text().isEmpty());
  controller->startCycle();
  tickAt(0);
  tickAt(60000);
  // The chart runs from x = 35 to 785, which is 750 pixels; 60000 of 120000 ms is half of that,
  // 375.
  EXPECT_EQ(window->canvas()->cursorX(), 35 + 375);
  tickAt(120000); // the cycle starts again
  EXPECT_EQ(controller->cycleStartTick(), clock.now());
}

TEST_F(RunTest, RotatingStopDuringACycleKeepsTheChartAndTheLastTime) {
  start();
  controller->startCycle();
  tickAt(6000);
  window->command(id::kRotatingStop, CommandSource::kMenu);
  EXPECT_EQ(controller->runState(), kStopped);
  EXPECT_FALSE(timer.isActive());
  // 6000 ms was the last tick, and its time stays on screen although the status text is cleared.
  EXPECT_EQ(controls().currentTimeText->text(), QStringLiteral("0.10"));
  EXPECT_TRUE(controls().statusText->text().isEmpty());
}

TEST_F(RunTest, OutputModeDuringACycleMovesTheRunnerToByHandWithIndexesBackAtZero) {
  start();
  controller->startCycle();
  tickAt(6000);
  EXPECT_EQ(controller->schedule().valve1Index, 1);
  window->command(id::kPumpSpeed, CommandSource::kMenu);
  EXPECT_EQ(controller->runState(), kRotatingByHand);
  // The timer stays on although the state is now by hand, so ticks go on and still step valves.
  EXPECT_TRUE(timer.isActive());
  EXPECT_EQ(controller->schedule().valve1Index, 0);
  EXPECT_TRUE(menu().isChecked(id::kPumpSpeed));
  EXPECT_FALSE(menu().isChecked(id::kOutputVoltage));
  // The valve already passed steps again on the next tick: the cycle time ran on.
  tickAt(6100);
  // One step came at 6000 ms; with the index back at 0, the time of 0.1 minutes is due again at
  // 6100 ms.
  EXPECT_EQ(simulated->valvePulses(1), 2u);
}

TEST_F(RunTest, ExitClosesTheWindow) {
  start();
  window->command(id::kExit, CommandSource::kMenu);
  EXPECT_FALSE(window->isVisible());
}

} // namespace
} // namespace tavelor::testing
