// Each dialog's operation with its answer given, as a request gives it, against the dialog
// answered the same way: the same card accesses, the same calls of the view after the question,
// the same refusals and the same configuration file after Config write.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cycle/controller.h"
#include "helpers/file_bytes.h"
#include "helpers/recording_view.h"
#include "helpers/temp_dir.h"
#include "model/calibration_factor.h"
#include "model/ids.h"
#include "model/number_text.h"
#include "model/tick_clock.h"
#include "sim/simulated_card.h"

namespace tavelor::testing {
namespace {

// One started controller on the simulated card, in a folder of its own.
struct Bench {
  // The order of these members matters: the controller is built on the card, the clock and the
  // folder, and the card on the simulated one, so each must exist before its user and outlive it.
  TempDir dir{"tavelor-answers"};
  ManualTickClock clock{1000};
  RecordingView view;
  SimulatedCard simulated{std::uint16_t{0x23A}};
  InterfaceCard card{simulated, kDefaultPort};
  Controller controller{Controller::Environment{card, clock, dir.path()}};

  // The view is set before the configuration is loaded and the controller set up, so that both
  // steps already have a view to report to.
  Bench() {
    controller.setView(&view);
    controller.setChartRect(chartRectForScreen(800, 600));
    controller.loadConfiguration();
    controller.setUp();
  }
  // Reading also empties the log, so a call returns just the accesses since the one before.
  std::vector<AccessEntry> takeLog() {
    std::vector<AccessEntry> log(simulated.log().begin(), simulated.log().end());
    simulated.clearLog();
    return log;
  }
  // This carries out a real Config write, so call it after the log and the view's calls have been
  // taken, or whatever it causes would be counted with them.
  std::string writtenFile() {
    EXPECT_TRUE(controller.writeConfiguration().ok());
    return fileBytes(dir.file("korvent.ini"));
  }
};

using Step = std::function<void(Bench &)>;

void insertByDialog(Bench &b, const std::string &name) {
  // The name must be queued before the command runs, because the view answers the question from
  // this list while the command is still under way.
  b.view.methodNames.push_back(name);
  b.controller.menuCommand(id::kInsertMethod);
}

// Three methods A, B, C (numbers 0, 1, 2 from the top), B current with an edit not stored.
void threeMethods(Bench &b) {
  b.controller.insertMethod("B");
  b.controller.insertMethod("C");
  b.controller.selectMethod(1);
  b.controller.typeField(id::kValve1Edit, "0.3");
}

void running(Bench &b) {
  b.controller.startCycle();
  // 7000 ticks lie just past the first valve times of 0.1 minute (6000 ticks), so the tick below
  // finds a cycle with events already behind it.
  b.clock.set(b.controller.cycleStartTick() + 7000);
  b.controller.onCycleTick();
}

struct Outcome {
  std::vector<AccessEntry> accesses;
  std::vector<std::string> calls; // without the dialog's question and its box
  // Holds the text of the warning box, or of the notice handed back in its place, and stays empty
  // when there was neither.
  std::optional<std::string> box;
  std::string file;
};

// Accesses and calls made by the preparation are thrown away first, so the outcome holds only what
// the dialog itself caused. The file is written last, for the same reason.
Outcome byDialog(const Step &prepare, const Step &dialog) {
  Bench b;
  prepare(b);
  b.takeLog();
  b.view.take();
  dialog(b);
  Outcome o;
  o.accesses = b.takeLog();
  for (std::string &call : b.view.take()) {
    // rfind with position 0 matches only at the start of the call. The prefix has 8 characters, so
    // substr(8) leaves the bare text of the box, comparable with a notice's text.
    if (call.rfind("warning ", 0) == 0)
      o.box = call.substr(8);
    else if (call.rfind("ask ", 0) != 0)
      o.calls.push_back(std::move(call));
  }
  o.file = b.writtenFile();
  return o;
}

Outcome byRequest(const Step &prepare, const Step &request) {
  Bench b;
  prepare(b);
  b.takeLog();
  b.view.take();
  // Within unattended a box comes back as a notice instead of reaching the view, which is why the
  // two outcomes can be compared at all.
  const std::optional<ControllerNotice> notice =
      b.controller.unattended([&] { request(b); }, "mqtt");
  Outcome o;
  o.accesses = b.takeLog();
  // These calls are not filtered: if the request asked a question or showed a box, it would appear
  // here and fail the comparison.
  o.calls = b.view.take();
  if (notice)
    o.box = notice->text;
  o.file = b.writtenFile();
  return o;
}

void expectSame(const Outcome &dialog, const Outcome &request) {
  EXPECT_EQ(request.accesses, dialog.accesses);
  EXPECT_EQ(request.calls, dialog.calls);
  EXPECT_EQ(request.box, dialog.box);
  // Comparing inside EXPECT_TRUE keeps the bytes of both files out of the failure message.
  EXPECT_TRUE(request.file == dialog.file) << "korvent.ini differs";
}

const Step nothing = [](Bench &) {};

TEST(ControllerAnswers, InsertWithTheNameGivenIsInsertWithTheNameTyped) {
  const struct {
    const char *what;
    Step prepare;
    std::string name;
  } cases[] = {
      {"a name", nothing, "Rinse"},
      {"an empty name, over an unstored edit", threeMethods, ""},
      {"during a cycle", running, "Load"},
      {"ten methods",
       [](Bench &b) {
         // Nine more beside the method the bench starts with make ten, so the insertion under test
         // is the eleventh and is refused.
         for (int i = 1; i <= 9; ++i)
           b.controller.insertMethod("M" + std::to_string(i));
       },
       "X"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome dialog = byDialog(c.prepare, [&](Bench &b) { insertByDialog(b, c.name); });
    const Outcome request =
        byRequest(c.prepare, [&](Bench &b) { b.controller.insertMethod(c.name); });
    expectSame(dialog, request);
    EXPECT_EQ(request.box.has_value(), std::string(c.what) == "ten methods");
  }
  EXPECT_EQ(byRequest(nothing,
                      [](Bench &b) {
                        // Here the tenth insertion is the one refused, and its text is what
                        // unattended hands back.
                        for (int i = 1; i <= 10; ++i)
                          b.controller.insertMethod("M");
                      })
                .box,
            "Too many methods");
}

// Numbers count from 0, so among three methods 3 is the first that does not exist. A text of -1
// still reads as a number and is refused for its range, whereas a blank behind the digit makes the
// text no number.
TEST(ControllerAnswers, DeleteTakesTheNumberAsTheDialogTakesItsTextAndSaysWhyNothingWasDeleted) {
  const struct {
    Step prepare;
    std::string number;
    MethodDeletion result;
  } cases[] = {
      {threeMethods, "2", MethodDeletion::kDeleted},
      {threeMethods, "0", MethodDeletion::kDeleted},
      {threeMethods, "  1", MethodDeletion::kDeleted}, // leading blanks are taken
      {threeMethods, "1 ", MethodDeletion::kNotANumber},
      {threeMethods, "x", MethodDeletion::kNotANumber},
      {threeMethods, "", MethodDeletion::kNotANumber},
      {threeMethods, "3", MethodDeletion::kNoSuchNumber},
      {threeMethods, "-1", MethodDeletion::kNoSuchNumber},
      {nothing, "0", MethodDeletion::kSingleMethod}, // no dialog at all
  };
  for (const auto &c : cases) {
    SCOPED_TRACE("\"" + c.number + "\"");
    const Outcome dialog = byDialog(c.prepare, [&](Bench &b) {
      b.view.methodNumbers.push_back(c.number);
      b.controller.menuCommand(id::kDeleteMethod);
      // With a single method no dialog opens and the queued number is not used, so it is removed
      // here.
      b.view.methodNumbers.clear();
    });
    // No case expects this starting value, so a request that failed to set the result would be
    // noticed.
    MethodDeletion result = MethodDeletion::kCancelled;
    const Outcome request =
        byRequest(c.prepare, [&](Bench &b) { result = b.controller.deleteMethod(c.number); });
    expectSame(dialog, request);
    EXPECT_EQ(result, c.result);
    // A refused number must leave the view untouched, while a deletion has to show there.
    EXPECT_EQ(request.calls.empty(), c.result != MethodDeletion::kDeleted);
  }
}

TEST(ControllerAnswers, WorkingDataTakesTheTextsGivenAndTheOthersAsTheDialogShowsThem) {
  // The order is cycle length, valve 1, valve 2, pump and speeds, the same in the answers and in
  // the dialog's fields.
  const WorkingTexts typed{"4", "0.5,1", "2", "1,3", "1,2,3"};
  const struct {
    const char *what;
    Step prepare;
    // An answer left out stands for the text the dialog would show, which is not the same as an
    // empty text. Giving only the speeds as 3,1 must therefore equal a dialog confirmed with 2,
    // 0.1, 0.1, an empty pump field and 3,1.
    WorkingAnswers answers;
    WorkingTexts dialog; // the dialog's fields at OK
  } cases[] = {
      {"all five", nothing, {{{typed[0], typed[1], typed[2], typed[3], typed[4]}}}, typed},
      {"only the speeds", nothing, {{{{}, {}, {}, {}, "3,1"}}}, {"2", "0.1", "0.1", "", "3,1"}},
      {"none: OK as shown", nothing, {}, {"2", "0.1", "0.1", "", "1.5"}},
      {"during a cycle",
       running,
       {{{{}, "0.05,0.15", {}, {}, {}}}},
       {"2", "0.05,0.15", "0.1", "", "1.5"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome dialog = byDialog(c.prepare, [&](Bench &b) {
      b.view.workingTexts.push_back(c.dialog);
      b.controller.menuCommand(id::kWorkingData);
    });
    const Outcome request =
        byRequest(c.prepare, [&](Bench &b) { b.controller.workingData(c.answers); });
    expectSame(dialog, request);
    EXPECT_FALSE(request.accesses.empty()); // the schedule is prepared again, writing the card
  }
}

TEST(ControllerAnswers, CalibrationTakesTheFactorTextsAsTheDialogDoesAndSaysWhichItKept) {
  // Factors of 1.23456 and 1E25 (shown cut to 20 characters) before each case.
  const Step factors = [](Bench &b) {
    // Both factors are chosen so that the shown text differs from the stored value: the first
    // loses digits and the second is cut. An omitted answer goes through that text, so 1.23456
    // becomes 1.2346 and the cut one is refused, leaving its factor as it was.
    b.controller.calibration(CalibrationAnswers{"1.23456", "1E25"});
  };
  const struct {
    std::optional<std::string> speed, volume;
    bool speedTaken, volumeTaken;
  } cases[] = {
      {"2.5", "3", true, true}, {"0", "-2", false, false}, {"abc", "", false, false},
      {"2 ", {}, false, false}, // a blank after the number; the cut text as shown is kept
      {{}, "7", true, true},    // the speed as shown: 1.2346
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.speed.value_or("-") + " " + c.volume.value_or("-"));
    const Outcome dialog = byDialog(factors, [&](Bench &b) {
      // The live factors are read before the command runs, since the texts queued for omitted
      // answers must be those the dialog opens with.
      const DeviceSettings &live = b.controller.records().liveSettings;
      b.view.calibrationTexts.push_back(std::pair<std::string, std::string>{
          c.speed.value_or(factorText(live.speedFactor).text),
          c.volume.value_or(factorText(live.volumeFactor).text)});
      b.controller.menuCommand(id::kCalibration);
    });
    std::optional<CalibrationTaken> taken;
    const Outcome request = byRequest(factors, [&](Bench &b) {
      taken = b.controller.calibration(CalibrationAnswers{c.speed, c.volume});
    });
    expectSame(dialog, request);
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->speedFactor, c.speedTaken);
    EXPECT_EQ(taken->volumeFactor, c.volumeTaken);
  }
}

TEST(ControllerAnswers, AnAddressPickedReadsTheCardAsTheDialogAndIsInForceAfterOk) {
  // Builds the log entry expected for a probe: 0x1C is read where the simulated card answers and
  // 0xFF where nothing does.
  const auto read = [](std::uint16_t port, bool answers, std::uint32_t count = 1) {
    return AccessEntry{AccessKind::kInByte, port, std::uint16_t(answers ? 0x1C : 0xFF), count};
  };
  // The dialog's opening read of the address in force, then the pick's; nothing is written.
  const struct {
    std::uint16_t before, pick;
    bool answers;
    std::vector<AccessEntry> reads;
  } cases[] = {
      {0x23A, 0x282, false, {read(0x23A, true), read(0x282, false)}},
      {0x23A, 0x23A, true, {read(0x23A, true, 2)}}, // one line: equal reads fold
      {0x300, 0x222, false, {read(0x300, false), read(0x222, false)}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.pick);
    Bench b;
    // Only the card object moves to this address, while the simulated card stays at 0x23A. So from
    // 0x300 the opening read finds nothing.
    b.card.setPortAddress(c.before);
    b.takeLog();
    b.view.take();
    std::optional<bool> answered;
    // No notice may come back, even for an address that is silent: the caller learns that from the
    // returned value alone.
    EXPECT_FALSE(
        b.controller.unattended([&] { answered = b.controller.interfaceSetup(c.pick); }, "mqtt"));
    EXPECT_EQ(b.takeLog(), c.reads);
    EXPECT_TRUE(b.view.take().empty());
    EXPECT_EQ(answered, c.answers);
    EXPECT_EQ(b.controller.probeOk(), c.answers);
    EXPECT_EQ(b.card.portAddress(), c.pick);
    // The pick is kept whether or not a card answered there.
    EXPECT_EQ(b.controller.records().liveSettings.port.get(), c.pick);
  }
}

// A network card answers after the request has been answered.
class LateProber final : public CardProber {
public:
  // Answers are kept in the order of the probes, so a test can give them later and in any order by
  // index.
  std::vector<std::pair<std::uint16_t, Answer>> asked;
  void probe(std::uint16_t port, Answer answer) override {
    asked.emplace_back(port, std::move(answer));
  }
};

struct ProbeRecorder final : ControllerObserver {
  std::vector<std::string> probes;
  void onProbe(std::uint16_t address, bool answers) override {
    // Addresses are written in decimal, so 0x282 appears as 642 and 0x222 as 546.
    probes.push_back(std::to_string(address) + (answers ? " answers" : " silent"));
  }
};

TEST(ControllerAnswers, ALateAnswerToThePickIsTakenWhileItsAddressIsInForce) {
  Bench b;
  LateProber prober;
  ProbeRecorder recorder;
  b.controller.setProber(&prober);
  b.controller.addObserver(&recorder);
  // Nothing has answered by the time the call returns, so the result is empty rather than false.
  EXPECT_EQ(b.controller.interfaceSetup(0x282), std::nullopt);
  ASSERT_EQ(prober.asked.size(), 2u);
  EXPECT_EQ(prober.asked[0].first, 0x23A);
  EXPECT_EQ(prober.asked[1].first, 0x282);
  prober.asked[0].second(false); // the opening read's answer says nothing of the pick
  EXPECT_TRUE(recorder.probes.empty());
  prober.asked[1].second(true);
  EXPECT_EQ(recorder.probes, std::vector<std::string>{"642 answers"});
  EXPECT_TRUE(b.controller.probeOk());

  // A setup probes the address in force and then its pick, so these two calls add entries 2 to 5:
  // 0x282, 0x24A, 0x24A and 0x222. The picks are entries 3 and 5.
  b.controller.interfaceSetup(0x24A);
  b.controller.interfaceSetup(0x222);
  prober.asked[3].second(true); // 0x24A is no longer in force
  EXPECT_EQ(recorder.probes.size(), 1u);
  prober.asked[5].second(false);
  EXPECT_EQ(recorder.probes.back(), "546 silent");
  EXPECT_FALSE(b.controller.probeOk());
  // The recorder is destroyed before the bench that holds the controller, so it is taken off while
  // both still exist.
  b.controller.removeObserver(&recorder);
}

} // namespace
} // namespace tavelor::testing
