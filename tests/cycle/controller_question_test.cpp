// A question to the operator (a dialog or a message box) is the controller's own state: it is
// open while the view asks, and what the controller has to say meanwhile (a lost link's
// message) waits for it to close, while the cycle stops at once.
#include "controller_fixture.h"

namespace tavelor::testing {
namespace {

using ControllerQuestionTest = ControllerTest;

TEST_F(ControllerQuestionTest, EachDialogAndBoxIsOpenWhileTheViewAsks) {
  struct Case {
    const char *question;
    std::function<void(Controller &)> open;
  };
  const std::vector<Case> cases = {
      {"ask working data", [](Controller &c) { c.menuCommand(id::kWorkingData); }},
      {"ask calibration", [](Controller &c) { c.menuCommand(id::kCalibration); }},
      {"ask address", [](Controller &c) { c.menuCommand(id::kInterfaceSetup); }},
      {"ask name", [](Controller &c) { c.menuCommand(id::kInsertMethod); }},
      {"warning lost",
       [](Controller &c) {
         c.startCycle();
         c.stopForLostCard("lost");
       }},
  };
  startQuietly();
  for (const Case &c : cases) {
    std::vector<std::string> seen;
    view.whileAsking = [&](const std::string &question) {
      seen.push_back(question + (ctl().questionOpen() ? " open" : " closed"));
    };
    EXPECT_FALSE(ctl().questionOpen());
    c.open(ctl());
    EXPECT_EQ(seen, std::vector<std::string>{std::string(c.question) + " open"});
    EXPECT_FALSE(ctl().questionOpen()) << c.question;
  }
}

TEST_F(ControllerQuestionTest, ALostLinkBehindADialogStopsTheCycleAtOnceAndTellsItAfterwards) {
  startQuietly();
  ctl().startCycle();
  tickAt(0);
  view.take();
  takeLog();
  bool stopped = false;
  std::vector<AccessEntry> stopWrites;
  view.whileAsking = [&](const std::string &question) {
    if (question != "ask working data")
      return;
    stopped = ctl().stopForLostCard("Connection lost");
    // The cycle is over before the operator closes the dialog: the pump is off now.
    EXPECT_EQ(ctl().runState(), kStopped);
    stopWrites = takeLog();
    EXPECT_TRUE(view.of("warning").empty()) << "no box on top of the dialog";
  };
  view.workingTexts.push_back(std::nullopt); // the operator cancels
  ctl().menuCommand(id::kWorkingData);
  EXPECT_TRUE(stopped);
  EXPECT_FALSE(stopWrites.empty());
  const Calls calls = view.take();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "ask working data");
  EXPECT_EQ(calls.back(), "warning Connection lost");
  EXPECT_EQ(callsOf(calls, {"warning"}).size(), 1u);
  EXPECT_FALSE(ctl().questionOpen());
}

TEST_F(ControllerQuestionTest, AMessageWhileABoxIsOpenFollowsItInsteadOfOpeningOnIt) {
  startQuietly();
  int nested = 0;
  int depth = 0;
  view.whileAsking = [&](const std::string &question) {
    ++depth;
    nested = std::max(nested, depth);
    if (question == "warning first") {
      ctl().startCycle();
      ctl().stopForLostCard("second");
    }
    --depth;
  };
  ctl().startCycle();
  ctl().stopForLostCard("first");
  EXPECT_EQ(nested, 1);
  EXPECT_EQ(callsOf(view.take(), {"warning"}), (Calls{"warning first", "warning second"}));
  EXPECT_EQ(ctl().runState(), kStopped);
}

} // namespace
} // namespace tavelor::testing
