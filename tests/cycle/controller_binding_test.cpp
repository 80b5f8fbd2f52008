// The text binding of the edit fields and the output mode on the bare controller: what each
// report stores, when the schedule is prepared, and what the card and the view get.
#include "controller_fixture.h"

#include "model/number_text.h"

namespace tavelor::testing {
namespace {

using ControllerBindingTest = ControllerTest;

Real6 real(const char *text) { return textToReal(text).value; }

TEST_F(ControllerBindingTest, EachFieldKeepsItsTextAndAChangedScheduleFieldPreparesOnce) {
  struct Case {
    int field;
    MethodText MethodRecord::*bound;
    std::uint16_t dac; // written when the schedule is prepared
  };
  const Case cases[] = {{id::kCycleEdit, &MethodRecord::cycleText, kDac15},
                        {id::kValve1Edit, &MethodRecord::valve1Text, kDac15},
                        {id::kValve2Edit, &MethodRecord::valve2Text, kDac15},
                        {id::kPumpEdit, &MethodRecord::pumpText, kDac15},
                        {id::kSpeedEdit, &MethodRecord::speedText, kMaxDacCount}, // 7 V
                        {id::kDescriptionEdit, &MethodRecord::description, 0}};
  for (const Case &c : cases) {
    for (const bool modified : {false, true}) {
      SCOPED_TRACE(std::to_string(c.field) + (modified ? " modified" : " unmodified"));
      startQuietly();
      ctl().fieldNotified(c.field, "7", modified);
      // A report of the description that the operator has not edited keeps the stored text.
      const bool kept = c.field == id::kDescriptionEdit && !modified;
      EXPECT_EQ((working().*c.bound).view(),
                kept ? (table().methods[0].*c.bound).view() : std::string_view("7"));
      // Nothing else of the method changes.
      int changed = 0;
      for (const Case &other : cases)
        changed += (working().*other.bound).view() != (table().methods[0].*other.bound).view();
      EXPECT_EQ(changed, kept ? 0 : 1);
      // The description never prepares the schedule.
      const bool prepares = modified && c.field != id::kDescriptionEdit;
      EXPECT_EQ(takeLog(),
                prepares ? Accesses().outputs(c.dac, 0x01).entries : std::vector<AccessEntry>{});
      EXPECT_EQ(view.take(), prepares ? (Calls{"erase", "draw"}) : Calls());
    }
  }
}

TEST_F(ControllerBindingTest, TextsAreKeptAsTheyComeUpToOneHundredCharacters) {
  startQuietly();
  ctl().fieldNotified(id::kDescriptionEdit, "Standard\r\nline 2", true);
  EXPECT_EQ(working().description.view(), "Standard\r\nline 2");
  ctl().fieldNotified(id::kValve1Edit, std::string(150, '1'), true);
  EXPECT_EQ(working().valve1Text.str(), std::string(100, '1'));
  ctl().fieldNotified(id::kValve2Edit, "", true);
  EXPECT_EQ(working().valve2Text.view(), "");
  EXPECT_EQ(working().valve1Text.b[100], '\0');

  view.take();
  takeLog();
  for (int notAField : {id::kStatusText, id::kCurrentTimeText, id::kRotationGroup, 961, 0}) {
    ctl().fieldNotified(notAField, "9", true);
    EXPECT_TRUE(takeLog().empty()) << notAField;
    EXPECT_TRUE(view.take().empty()) << notAField;
  }
}

TEST_F(ControllerBindingTest, TypingDuringACycleWritesOncePerKeyAndLeavesTheRunAlone) {
  startQuietly();
  ctl().startCycle();
  tickAt(6000);
  const std::uint32_t started = ctl().cycleStartTick();
  takeLog();
  view.take();
  type(id::kSpeedEdit, "0"); // 1.50
  EXPECT_EQ(takeLog(), Accesses().outputs(kDac15, 0x03).entries);
  EXPECT_EQ(view.take(), (Calls{"erase", "draw"}));
  type(id::kCycleEdit, "5"); // 25 minutes
  EXPECT_EQ(ctl().schedule().cycleMinutes, Real6::fromInt(25));
  EXPECT_EQ(ctl().runState(), kCycleRunning);
  EXPECT_EQ(ctl().cycleStartTick(), started);
  EXPECT_EQ(ctl().schedule().valve1Index, 1); // the runner keeps its place
  // A cycle length that is no number keeps the one in force.
  type(id::kCycleEdit, "x");
  EXPECT_EQ(ctl().schedule().cycleMinutes, Real6::fromInt(25));
}

TEST_F(ControllerBindingTest, OutputModeRefreshesTheControlsMarksTheModeAndDrawsTheChart) {
  struct Case {
    OutputMode mode;
    std::uint16_t dac;
    Calls marks;
  };
  // 1.5 at a speed factor of 1 is the count of 1.5 V; at a volume factor of 2 half of it.
  const Case cases[] = {
      {kModeVoltage, kDac15, {"mark 301 0", "mark 302 0", "mark 303 0", "mark 301 1"}},
      {kModePumpSpeed, kDac15, {"mark 301 0", "mark 302 0", "mark 303 0", "mark 302 1"}},
      {kModeVolume, 614, {"mark 301 0", "mark 302 0", "mark 303 0", "mark 303 1"}},
      // Only a foreign file holds another mode: no mark, and the count is 0.
      {OutputMode{0}, 0, {"mark 301 0", "mark 302 0", "mark 303 0"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    startQuietly();
    view.calibrationTexts.push_back(std::pair<std::string, std::string>{"1.0000", "2"});
    ctl().calibration();
    view.take();
    if (c.mode == 0)
      ctl().setOutputMode(OutputMode{0});
    else
      ctl().menuCommand(c.mode);
    EXPECT_EQ(takeLog(), Accesses().repeat(4, c.dac, 0x01).entries);
    const Calls calls = view.take();
    EXPECT_EQ(callsOf(calls, {"mark 30"}), c.marks);
    EXPECT_EQ(calls.back(), "draw");
    EXPECT_EQ(working().outputMode.get(), c.mode);
    for (OutputMode mode : {kModeVoltage, kModePumpSpeed, kModeVolume})
      EXPECT_EQ(ctl().menuChecked(mode), mode == c.mode) << mode;
  }
}

TEST_F(ControllerBindingTest, OutputModeDuringACycleGoesOnByHandWithTheIndexesBackAtZero) {
  startQuietly();
  ctl().startCycle();
  tickAt(6000);
  EXPECT_EQ(ctl().schedule().valve1Index, 1);
  view.take();
  ctl().menuCommand(id::kPumpSpeed);
  EXPECT_EQ(ctl().runState(), kRotatingByHand);
  EXPECT_TRUE(callsOf(view.take(), {"timer"}).empty()); // the timer runs on
  EXPECT_EQ(ctl().schedule().valve1Index, 0);
  // The valve already passed steps again on the next tick: the cycle time ran on.
  tickAt(6100);
  EXPECT_EQ(simulated->valvePulses(1), 2u);
  EXPECT_EQ(ctl().schedule().speedIndex, 0);
  EXPECT_EQ(ctl().schedule().cycleMinutes, real("2"));
}

} // namespace
} // namespace tavelor::testing
