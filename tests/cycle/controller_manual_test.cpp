// The pump and the valves by hand on the bare controller: the radio commands with their
// nested group actions, clicks on the radios, next speed, fast rotation and the valve steps,
// and the routing of push buttons and menu commands to the same actions.
#include "controller_fixture.h"

#include <filesystem>

#include "model/config_file.h"

namespace tavelor::testing {
namespace {

using ControllerManualTest = ControllerTest;

// A menu radio command clears the other radio of its pair, runs the group action, checks its own
// radio and runs the action again, so each row expects two output writes. In the control byte 0x01
// stands for left and 0x02 for rotating: Rotating start after right writes 0x00 while still
// stopped, then 0x02.
TEST_F(ControllerManualTest, MenuRadioCommandsRunTheirGroupActionForTheClearedAndTheCheckedRadio) {
  startQuietly();
  struct Case {
    int command;
    Accesses card;
    Calls calls;
    RunState state;
  };
  // Each row starts where the row above left off: left and stopped at first.
  const Case cases[] = {
      {id::kLeftDirection,
       Accesses().repeat(2, kDac15, 0x01),
       {"radio 207 0", "mark 206 0", "mark 206 1", "radio 206 1", "mark 206 0", "mark 206 1"},
       kStopped},
      // With neither radio checked the direction stays as it was, and so does its mark.
      {id::kRightDirection,
       Accesses().outputs(kDac15, 0x01).outputs(kDac15, 0x00),
       {"radio 206 0", "mark 206 0", "mark 206 1", "radio 207 1", "mark 206 0", "mark 207 1"},
       kStopped},
      {id::kRotatingStart,
       Accesses().outputs(kDac15, 0x00).outputs(kDac15, 0x02),
       {"radio 205 0", "radio 204 1", "mark 204 1", "mark 205 0"},
       kRotatingByHand},
      {id::kLeftDirection,
       Accesses().outputs(kDac15, 0x02).outputs(kDac15, 0x03),
       {"radio 207 0", "mark 207 0", "mark 207 1", "radio 206 1", "mark 207 0", "mark 206 1"},
       kRotatingByHand},
      {id::kRotatingStop,
       Accesses().outputs(kDac15, 0x03).outputs(kDac15, 0x01),
       {"radio 204 0", "radio 205 1", "mark 204 0", "mark 205 1", "timer stop", "status", "erase"},
       kStopped},
  };
  // The rows share one controller, so their order matters: the second Left direction row expects
  // 0x02 and then 0x03 only because the rows before it chose right and started the rotation.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.command);
    ctl().menuCommand(c.command);
    EXPECT_EQ(takeLog(), c.card.entries);
    EXPECT_EQ(view.take(), c.calls);
    EXPECT_EQ(ctl().runState(), c.state);
  }
  EXPECT_EQ(working().direction.get(), kLeft);
  EXPECT_TRUE(ctl().menuChecked(id::kLeftDirection));
  EXPECT_FALSE(ctl().menuChecked(id::kRightDirection));
}

// Unlike the menu command, a click changes both radios before the group action runs, so there is
// one output write and no step with neither radio checked. The action unmarks the direction held
// so far and marks the new one; clicking right twice therefore gives "mark 207 0" and then "mark
// 207 1".
TEST_F(ControllerManualTest, AClickOnARadioShowsBothChecksThenRunsTheGroupActionOnce) {
  startQuietly();
  struct Case {
    int radio;
    Accesses card; // empty: not a radio, nothing happens
    Calls calls;
  };
  const Case cases[] = {
      {id::kRightDirection,
       Accesses().outputs(kDac15, 0x00),
       {"radio 206 0", "radio 207 1", "mark 206 0", "mark 207 1"}},
      {id::kRightDirection,
       Accesses().outputs(kDac15, 0x00),
       {"radio 206 0", "radio 207 1", "mark 207 0", "mark 207 1"}},
      {id::kRotatingStart,
       Accesses().outputs(kDac15, 0x02),
       {"radio 204 1", "radio 205 0", "mark 204 1", "mark 205 0"}},
      {id::kRotatingStop,
       Accesses().outputs(kDac15, 0x00),
       {"radio 204 0", "radio 205 1", "mark 204 0", "mark 205 1", "timer stop", "status", "erase"}},
      {id::kRotationGroup, Accesses(), {}},
      {id::kRun, Accesses(), {}},
      {0, Accesses(), {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.radio);
    ctl().radioClicked(c.radio);
    EXPECT_EQ(takeLog(), c.card.entries);
    EXPECT_EQ(view.take(), c.calls);
  }
  // The rows after the two direction clicks, rotation radios and numbers that are no radio, must
  // leave the direction at right.
  EXPECT_TRUE(ctl().radioChecked(id::kRightDirection));
  EXPECT_FALSE(ctl().radioChecked(id::kLeftDirection));
  EXPECT_EQ(working().direction.get(), kRight);
}

// Five volts is the full count of 4095, written whatever the output mode. The control byte 0x03
// keeps left and adds rotating.
TEST_F(ControllerManualTest, FastRotationDrivesFiveVoltsInEveryModeAndKeepsTheMode) {
  struct Case {
    const char *name;
    Prepare before;
    OutputMode mode;
    Accesses card;
    RunState state;
  };
  auto running = [](Controller &c) { c.startCycle(); };
  const Case cases[] = {
      // From stopped it first sets Rotating start, as the radio command does.
      {"stopped",
       {},
       kModeVoltage,
       Accesses().outputs(kDac15, 0x01).outputs(kDac15, 0x03).outputs(kMaxDacCount, 0x03),
       kRotatingByHand},
      {"stopped, volume per minute",
       {},
       kModeVolume,
       Accesses().outputs(kDac15, 0x01).outputs(kDac15, 0x03).outputs(kMaxDacCount, 0x03),
       kRotatingByHand},
      {"rotating", rotateByHand, kModePumpSpeed, Accesses().outputs(kMaxDacCount, 0x03),
       kRotatingByHand},
      {"running", running, kModeVoltage, Accesses().outputs(kMaxDacCount, 0x03), kCycleRunning},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    startQuietly();
    // The mode values double as menu command numbers. Voltage is the mode after a start, so it
    // needs no command.
    if (c.mode != kModeVoltage)
      ctl().menuCommand(c.mode);
    // The stopped rows leave this function empty, and calling an empty std::function would throw.
    if (c.before)
      c.before(ctl());
    // Drops the writes made by the mode change and the preparation, so that the log holds those of
    // fast rotation alone.
    takeLog();
    ctl().menuCommand(id::kFastRotation);
    EXPECT_EQ(takeLog(), c.card.entries);
    EXPECT_EQ(ctl().runState(), c.state);
    EXPECT_EQ(working().outputMode.get(), c.mode);
    // The Rotating start mark is expected during a running cycle too, not just when turning by
    // hand.
    EXPECT_TRUE(ctl().menuChecked(id::kRotatingStart));
  }
}

TEST_F(ControllerManualTest, NextSpeedByHandRunsThroughTheEntriesBeforeTheFirstZeroPumpTime) {
  startQuietly();
  type(id::kPumpEdit, "0.5,1");
  // The typed keys are appended to the default text 1.5, hence the leading comma.
  type(id::kSpeedEdit, ",2,3"); // 1.5,2,3
  ctl().menuCommand(id::kRotatingStart);
  takeLog();
  std::vector<int> seen;
  for (int i = 0; i < 4; ++i) {
    ctl().menuCommand(id::kNextSpeed);
    seen.push_back(ctl().schedule().speedIndex);
  }
  // Only pump times 0 and 1 are above zero, so the index wraps after 1 and the third speed, 3,
  // never gets a turn.
  EXPECT_EQ(seen, (std::vector<int>{1, 0, 1, 0}));
  // 2 V is 1638 counts.
  EXPECT_EQ(takeLog(), Accesses()
                           .outputs(1638, 0x03)
                           .outputs(kDac15, 0x03)
                           .outputs(1638, 0x03)
                           .outputs(kDac15, 0x03)
                           .entries);

  // During a cycle the runner owns the index: next speed only writes the outputs again.
  ctl().startCycle();
  ctl().menuCommand(id::kNextSpeed);
  takeLog();
  ctl().menuCommand(id::kNextSpeed);
  EXPECT_EQ(ctl().schedule().speedIndex, 0);
  EXPECT_EQ(takeLog(), Accesses().outputs(kDac15, 0x03).entries);
}

// Valve 1 is bit 0x04 and valve 2 bit 0x08, raised on top of the pump bits: valve 2 while rotating
// left gives 0x08 + 0x03 = 0x0B, then 0x03 again.
TEST_F(ControllerManualTest, ValveStepsPulseOneValveAndKeepThePumpBits) {
  struct Case {
    int command;
    bool rotating;
    std::uint8_t raised, after;
  };
  const Case cases[] = {{id::kValve1Next, false, 0x05, 0x01},
                        {id::kValve2Next, false, 0x09, 0x01},
                        {id::kValve1Next, true, 0x07, 0x03},
                        {id::kValve2Next, true, 0x0B, 0x03}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.command);
    // A new card for each row puts both valves back at position 0, which the position checks below
    // rely on.
    startQuietly();
    if (c.rotating)
      rotateByHand(ctl());
    takeLog();
    view.take();
    ctl().menuCommand(c.command);
    EXPECT_EQ(takeLog(), Accesses().pulse(c.raised, c.after).entries);
    EXPECT_TRUE(view.take().empty());
    // With valves numbered 1 and 2, 3 - valve is the other one, which must not have moved.
    const int valve = c.command == id::kValve1Next ? 1 : 2;
    EXPECT_EQ(simulated->valvePosition(valve), 1);
    EXPECT_EQ(simulated->valvePosition(3 - valve), 0);
    // The latch has to end without the valve bit, or the next output write would raise it again.
    EXPECT_EQ(ctl().controlLatch(), c.after);
  }
}

TEST_F(ControllerManualTest, APushButtonAndTheMenuCommandOfItsNumberDoTheSame) {
  for (int command :
       {id::kRun, id::kStop, id::kNextSpeed, id::kFastRotation, id::kValve1Next, id::kValve2Next}) {
    SCOPED_TRACE(command);
    std::vector<AccessEntry> logs[2];
    Calls calls[2];
    // Each route gets a freshly started controller, already turning by hand, so both begin from
    // the same state and their logs can be compared whole.
    for (int byButton = 0; byButton < 2; ++byButton) {
      startQuietly();
      rotateByHand(ctl());
      takeLog();
      view.take();
      if (byButton)
        ctl().buttonCommand(command);
      else
        ctl().menuCommand(command);
      logs[byButton] = takeLog();
      calls[byButton] = view.take();
    }
    // Without this check, two routes that both did nothing would pass as equal.
    EXPECT_FALSE(logs[0].empty());
    EXPECT_EQ(logs[1], logs[0]);
    EXPECT_EQ(calls[1], calls[0]);
  }
}

TEST_F(ControllerManualTest, ButtonsOfOtherNumbersAndUnknownCommandsDoNothing) {
  startQuietly();
  // Answers are queued so that a dialog opened by mistake would be accepted and change the
  // records, instead of ending as cancelled.
  view.methodNames.push_back("B");
  view.workingTexts.push_back(WorkingTexts{"9", "9", "9", "9", "9"});
  // Most of these numbers do work as menu commands; the button route must ignore them all the
  // same.
  for (int command : {id::kConfigWrite, id::kWorkingData, id::kRotatingStart, id::kLeftDirection,
                      id::kPumpSpeed, id::kInsertMethod, id::kInterfaceSetup, id::kCalibration,
                      methodEntryId(0), id::kSpeedEdit, 0, 999}) {
    SCOPED_TRACE(command);
    ctl().buttonCommand(command);
    EXPECT_TRUE(takeLog().empty());
    EXPECT_TRUE(view.take().empty());
  }
  // Exit, Help and About are among the numbers for which the controller itself touches neither
  // card nor view.
  for (int command : {0, 104, 299, 999, id::kExit, id::kHelpIndex, id::kAbout, 409, 420}) {
    SCOPED_TRACE(command);
    ctl().menuCommand(command);
    EXPECT_TRUE(takeLog().empty());
    EXPECT_TRUE(view.take().empty());
  }
  // Covers what the log and the view calls cannot show: no run begun, no method inserted and no
  // configuration file written.
  EXPECT_EQ(ctl().runState(), kStopped);
  EXPECT_EQ(table().lastIndex, 0);
  EXPECT_FALSE(std::filesystem::exists(configPath(dir.path())));
}

} // namespace
} // namespace tavelor::testing
