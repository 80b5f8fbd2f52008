// The window on the LabJack card: losing the device during a cycle stops the cycle, with one
// message box, and the reconnect starts from 0 V and the lines low.
#include <QTest>

#include <atomic>
#include <chrono>

#include "labjack_window_fixture.h"
#include "modal_helpers.h"
#include "model/ids.h"
#include "ui/command_menu.h"

namespace tavelor::testing {
namespace {

using namespace std::chrono_literals;

// Each test waits for the link to settle, then breaks it by cutting a request or by moving its
// clock. It runs the event loop until the expected console line comes and compares the box texts,
// the run state and the device's registers.
class LabJackLossTest : public LabJackWindowTest {
protected:
  void SetUp() override {
    LabJackTiming timing = quickTiming();
    // The link's clock stands still between requests unless a test stops the program.
    timing.now = [this] { return std::chrono::steady_clock::time_point(stoppedFor.load()); };
    // The clock has to be in the timing before this call, which hands the timing over to the link.
    start(std::move(timing));
    ASSERT_TRUE(io->waitSettled(3s));
  }
  // What the link's clock shows; a new value makes it jump at once. It is atomic so that a read
  // from another thread is well defined.
  std::atomic<std::chrono::milliseconds> stoppedFor{0ms};
};

TEST_F(LabJackLossTest, ALossDuringACycleStopsItWithOneBoxAndReconnectsSafely) {
  QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier);
  ASSERT_EQ(controller->runState(), kCycleRunning);
  ASSERT_TRUE(io->waitSettled(3s));
  ASSERT_EQ(device->reg(2001), 1) << "the pump rotates";
  // Cleared once the requests of the cycle start have settled, so the first write found later
  // belongs to the reconnect.
  device->clearLog();
  closeBoxes();
  device->dropAfter(0); // the next request, at the latest the keep-alive read, cuts the link
  runUntilLine("tavelor: lost the connection to the LabJack at 127.0.0.1:");
  // The console line can come before the box, so events are run until a box text is there, for 3 s
  // at most.
  const auto until = std::chrono::steady_clock::now() + 3s;
  while (boxTexts.empty() && std::chrono::steady_clock::now() < until)
    QApplication::processEvents(QEventLoop::AllEvents, 10);

  EXPECT_EQ(controller->runState(), kStopped);
  // An ASSERT, because the next line indexes the list.
  ASSERT_EQ(boxTexts.size(), 1u);
  EXPECT_EQ(boxTexts[0], "Connection to the LabJack at 127.0.0.1 lost; the cycle was stopped.");
  runUntilLine("tavelor: connected to the LabJack T7 at 127.0.0.1:");
  EXPECT_EQ(count("tavelor: lost the connection"), 1u);
  ASSERT_TRUE(io->waitSettled(3s));

  std::vector<testing::ModbusRequest> wire = device->writes();
  ASSERT_GE(wire.size(), 2u);
  // The order counts: the zero voltage goes out first, in two registers from 1000, and then the
  // four zeros for the lines from 2000.
  EXPECT_EQ(wire[0].address, 1000);
  EXPECT_EQ(wire[0].values, (std::vector<std::uint16_t>{0, 0}));
  EXPECT_EQ(wire[1].address, 2000);
  EXPECT_EQ(wire[1].values, (std::vector<std::uint16_t>{0, 0, 0, 0}));
  EXPECT_EQ(device->reg(2001), 0) << "stopped: the pump stays off after the reconnect";
  EXPECT_EQ(boxTexts.size(), 1u);
}

TEST_F(LabJackLossTest, ALossBehindADialogStopsTheCycleAtOnceAndItsBoxFollowsTheDialog) {
  QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier);
  ASSERT_TRUE(io->waitSettled(3s));
  closeBoxes();
  // Each starting value is the opposite of what is expected, so a handler that stops early cannot
  // pass.
  RunState whileOpen = kCycleRunning;
  std::size_t boxesWhileOpen = 99;
  bool dialogStayedOnTop = false;
  // Runs inside the dialog's event loop. The values are copied here because the box may appear as
  // soon as the dialog is closed.
  auto ran = test::whenModal([&](QWidget *dialog) {
    device->dropAfter(0);
    runUntilLine("tavelor: lost the connection to the LabJack at 127.0.0.1:");
    whileOpen = controller->runState();
    boxesWhileOpen = boxTexts.size();
    dialogStayedOnTop = QApplication::activeModalWidget() == dialog;
    dialog->close();
  });
  // Returns only after the dialog has closed. No events are run before boxTexts is compared, so
  // the box must have come and gone by then too.
  window->commandMenu()->action(id::kWorkingData)->trigger();
  ASSERT_TRUE(*ran);
  EXPECT_EQ(whileOpen, kStopped) << "the cycle stops while the operator looks at the dialog";
  EXPECT_EQ(boxesWhileOpen, 0u) << "no box on top of the dialog";
  EXPECT_TRUE(dialogStayedOnTop);
  EXPECT_EQ(boxTexts, std::vector<QString>{
                          "Connection to the LabJack at 127.0.0.1 lost; the cycle was stopped."});
  EXPECT_FALSE(controller->questionOpen());
}

TEST_F(LabJackLossTest, ALossWithoutACycleGivesItsLinesAndNoBox) {
  closeBoxes();
  device->dropAfter(0);
  runUntilLine("tavelor: lost the connection to the LabJack at 127.0.0.1:");
  // Waiting for the reconnect as well gives a late box time to appear before the list is checked.
  runUntilLine("tavelor: connected to the LabJack T7 at 127.0.0.1:");
  EXPECT_TRUE(boxTexts.empty());
  EXPECT_EQ(controller->runState(), kStopped);
}

TEST_F(LabJackLossTest, AStopPastTheWatchdogEndsTheCycleAndTheNextRunDrivesThePumpAgain) {
  QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier);
  ASSERT_TRUE(io->waitSettled(3s));
  // Kept to compare with the second run; it must not be 0, or a pump left without voltage would
  // look the same.
  const std::uint16_t runningDac = device->reg(1000);
  ASSERT_NE(runningDac, 0);
  ASSERT_EQ(device->reg(2001), 1);
  closeBoxes();
  // The program stopped for 2.6 s: the device's watchdog has set 0 V and the lines low, and
  // the connection is still there.
  device->fireWatchdog();
  // No request is cut here: the jump from 0 to 2600 ms alone has to make the link report a loss.
  stoppedFor = 2600ms;
  runUntilLine("tavelor: lost the connection to the LabJack at 127.0.0.1:");
  ASSERT_TRUE(runUntil([&] { return !boxTexts.empty(); }));
  EXPECT_EQ(controller->runState(), kStopped);
  EXPECT_EQ(boxTexts, (std::vector<QString>{
                          "Connection to the LabJack at 127.0.0.1 lost; the cycle was stopped."}));
  // The second run starts only after the reconnect, when the link can carry its writes again.
  runUntilLine("tavelor: connected to the LabJack T7 at 127.0.0.1:");

  QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier);
  ASSERT_EQ(controller->runState(), kCycleRunning);
  ASSERT_TRUE(io->waitSettled(3s));
  // The watchdog cleared this register behind the program's back, so the value has to be sent
  // again even though it equals the one sent for the first run.
  EXPECT_EQ(device->reg(1000), runningDac) << "the pump's voltage again";
  EXPECT_EQ(device->reg(2000), 1) << "left, as the method says";
  EXPECT_EQ(device->reg(2001), 1) << "rotating";
  EXPECT_EQ(boxTexts.size(), 1u);
}

} // namespace
} // namespace tavelor::testing
