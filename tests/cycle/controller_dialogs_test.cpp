// Working data, calibration and the interface address on the bare controller, with the
// dialogs answered by the recording view: what reaches the records, the view and the card.
#include "controller_fixture.h"

#include "model/calibration_factor.h"
#include "model/number_text.h"

namespace tavelor::testing {
namespace {

using ControllerDialogsTest = ControllerTest;

Real6 real(const char *text) { return textToReal(text).value; }

// ---------------------------------------------------------------- working data

TEST_F(ControllerDialogsTest, WorkingDataCancelledChangesNothing) {
  startQuietly();
  ctl().menuCommand(id::kWorkingData);
  EXPECT_EQ(view.take(), Calls{"ask working data"});
  EXPECT_TRUE(takeLog().empty());
  EXPECT_EQ(working().cycleText.view(), "2");
}

TEST_F(ControllerDialogsTest, WorkingDataOkTakesTheFiveTextsRefreshesPreparesAndDraws) {
  startQuietly();
  // OK without a change still refreshes, prepares (writing the card) and draws.
  view.workingTexts.push_back(WorkingTexts{"2", "0.1", "0.1", "", "1.5"});
  ctl().menuCommand(id::kWorkingData);
  EXPECT_EQ(takeLog(), Accesses().repeat(5, kDac15, 0x01).entries);
  EXPECT_EQ(view.take().back(), "draw");

  view.workingTexts.push_back(WorkingTexts{"4", "0.5,1", "2", "1,3", "1,2,3"});
  ctl().menuCommand(id::kWorkingData);
  // The refresh writes at the speed in force, the preparation at the new first speed.
  EXPECT_EQ(takeLog(), Accesses().repeat(4, kDac15, 0x01).outputs(819, 0x01).entries);
  const Calls calls = view.take();
  EXPECT_EQ(callsOf(calls, {"ask", "field"}),
            (Calls{"ask working data", "field 962 4", "field 963 0.5,1", "field 964 2",
                   "field 966 1,3", "field 965 1,2,3", "field 967 Standard"}));
  EXPECT_EQ(calls.back(), "draw");
  const MethodRecord &m = working();
  EXPECT_EQ(m.valve1Text.view(), "0.5,1");
  EXPECT_EQ(m.pumpText.view(), "1,3");
  EXPECT_EQ(m.speedText.view(), "1,2,3");
  EXPECT_EQ(ctl().schedule().cycleMinutes, real("4"));
  EXPECT_EQ(ctl().schedule().pumpTimes[1], real("3"));
}

TEST_F(ControllerDialogsTest, WorkingDataDuringACycleRunsOnByHandWithTheNewTexts) {
  startQuietly();
  ctl().startCycle();
  tickAt(0);
  tickAt(12000); // both valves have stepped at 0.1 minutes
  view.take();
  view.workingTexts.push_back(WorkingTexts{"2", "0.05,0.15", "0.1", "", "1.5"});
  ctl().workingData();
  EXPECT_EQ(ctl().runState(), kRotatingByHand);
  EXPECT_TRUE(callsOf(view.take(), {"timer"}).empty());
  EXPECT_EQ(ctl().schedule().valve1Index, 0);
  const std::uint64_t pulses = simulated->valvePulses(1);
  for (std::uint32_t ms : {12055u, 12110u, 12165u}) // valve 1 catches up one entry a tick
    tickAt(ms);
  EXPECT_EQ(simulated->valvePulses(1), pulses + 2);
}

// ---------------------------------------------------------------- calibration

TEST_F(ControllerDialogsTest, CalibrationOffersBothFactorsAsShownAndTakesEachBackOnOk) {
  startQuietly();
  struct Case {
    const char *speed, *volume; // nullptr: OK with the text as shown
    const char *speedAfter, *volumeAfter;
  };
  // Each row goes on from the factors the row above left.
  const Case cases[] = {
      {"2.5", nullptr, "2.5", "1"},
      {"0", "3", "2.5", "3"}, // each factor on its own
      {"1.23456", "-1", "1.23456", "3"},
      {nullptr, nullptr, "1.2346", "3"}, // the 4-decimal text is what OK takes
      {"1E25", nullptr, "1E25", "3"},
      {nullptr, "0.00004", "1E25", "0.00004"}, // the speed shown cut, left as it was: kept
      {nullptr, nullptr, "1E25", "0.00004"},   // the volume shows as 0, which is refused
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.speed ? c.speed : "-") + " " + (c.volume ? c.volume : "-"));
    const DeviceSettings &live = ctl().records().liveSettings;
    view.calibrationTexts.push_back(std::pair<std::string, std::string>{
        c.speed ? c.speed : factorText(live.speedFactor).text,
        c.volume ? c.volume : factorText(live.volumeFactor).text});
    ctl().menuCommand(id::kCalibration);
    EXPECT_EQ(live.speedFactor, real(c.speedAfter));
    EXPECT_EQ(live.volumeFactor, real(c.volumeAfter));
    EXPECT_EQ(view.take(), (Calls{"ask calibration", "draw"}));
    EXPECT_TRUE(takeLog().empty()); // the card gets the factors at its next write
  }
  ctl().menuCommand(id::kCalibration); // cancelled
  EXPECT_EQ(view.take(), Calls{"ask calibration"});
  EXPECT_EQ(ctl().records().liveSettings.volumeFactor, real("0.00004"));
  EXPECT_EQ(ctl().records().image.settings.speedFactor, real("1")); // until Config write
}

TEST_F(ControllerDialogsTest, ANewSpeedFactorReachesTheCardAtTheNextTickOfARunningCycle) {
  startQuietly();
  ctl().menuCommand(id::kPumpSpeed);
  ctl().startCycle();
  tickAt(0);
  takeLog();
  view.calibrationTexts.push_back(std::pair<std::string, std::string>{"2", "1.0000"});
  ctl().calibration();
  EXPECT_TRUE(takeLog().empty());
  tickAt(1000);
  EXPECT_EQ(takeLog().front(), (AccessEntry{AccessKind::kOutWord, kBase, 614, 1})); // 1.5 / 2
  EXPECT_EQ(ctl().runState(), kCycleRunning);
}

// ---------------------------------------------------------------- interface address

TEST_F(ControllerDialogsTest, TheLiveSettingsFollowTheAddressInForceWhateverTheDialogsEnd) {
  startQuietly();
  view.addressDialog = [](std::uint16_t, const ControllerView::AddressPicked &) {
    return std::optional<std::uint16_t>(0x282);
  };
  ctl().menuCommand(id::kInterfaceSetup);
  EXPECT_EQ(view.take(), Calls{"ask address"});
  EXPECT_TRUE(takeLog().empty()); // nothing is written at once
  EXPECT_EQ(ctl().records().liveSettings.port.get(), 0x282);
  EXPECT_EQ(ctl().records().image.settings.port.get(), 0x23A); // until Config write
  ctl().menuCommand(id::kValve1Next);
  EXPECT_EQ(takeLog(), Accesses(0x282).pulse(0x05, 0x01).entries);

  // A cancelled dialog leaves the address, which may have come from elsewhere.
  view.addressDialog = nullptr;
  card->setPortAddress(0x300);
  ctl().interfaceSetup();
  EXPECT_EQ(ctl().records().liveSettings.port.get(), 0x300);
}

} // namespace
} // namespace tavelor::testing
