// The window on the LabJack card: losing the device during a cycle stops the cycle, with one
// message box, and the reconnect starts from 0 V and the lines low.
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "card/labjack_port_io.h"
#include "model/tick_clock.h"
#include "helpers/labjack_emulator.h"
#include "helpers/temp_dir.h"
#include "ui/labjack_link_watch.h"
#include "ui/main_window.h"

namespace tavelor::testing {
namespace {

using namespace std::chrono_literals;

class LabJackWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    LabJackTiming timing;
    timing.firstBackoff = 10ms;
    watch = std::make_unique<LabJackLinkWatch>(QStringLiteral("127.0.0.1"),
                                               [this](const std::string &line) {
                                                 std::lock_guard lock(mutex);
                                                 lines.push_back(line);
                                               });
    io = std::make_unique<LabJackPortIo>(
        LabJackEndpoint{"127.0.0.1", device.port()}, std::nullopt,
        [this](const LinkEvent &event) { watch->post(event); }, timing);
    card = std::make_unique<InterfaceCard>(*io, kDefaultPort);
    controller = std::make_unique<Controller>(Controller::Environment{*card, clock, dir.path()});
    window = std::make_unique<MainWindow>(
        *controller, MainWindow::Environment{kCycleTimerMs, true, QSize(800, 600)});
    ASSERT_TRUE(window->loadConfiguration().result.ok());
    window->setupMainWindow(); // its probe waits for the first connect: no box
    window->show();
    watch->attach(window.get());
    ASSERT_TRUE(io->waitSettled(3s));
  }
  void TearDown() override {
    window.reset();
    io.reset();
  }

  // Runs until a line starting with `prefix` has come and its consequences are handled.
  void runUntilLine(const std::string &prefix) {
    auto seen = [&] {
      std::lock_guard lock(mutex);
      return std::any_of(lines.begin(), lines.end(),
                         [&](const std::string &l) { return l.rfind(prefix, 0) == 0; });
    };
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (!seen() && std::chrono::steady_clock::now() < until)
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(seen()) << prefix;
    for (int i = 0; i < 20; ++i)
      QApplication::processEvents();
  }
  // Closes every message box that opens, also inside its own loop, and keeps its text.
  void closeBoxes() {
    QObject::connect(&boxCloser, &QTimer::timeout, [this] {
      if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
        boxTexts.push_back(box->text());
        box->accept();
      }
    });
    boxCloser.start(0);
  }
  std::size_t count(const std::string &prefix) {
    std::lock_guard lock(mutex);
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string &l) { return l.rfind(prefix, 0) == 0; }));
  }

  LabJackEmulator device;
  TempDir dir{"tavelor-labjack"};
  ManualTickClock clock{1000};
  std::unique_ptr<LabJackLinkWatch> watch;
  std::unique_ptr<LabJackPortIo> io;
  std::unique_ptr<InterfaceCard> card;
  std::unique_ptr<Controller> controller;
  std::unique_ptr<MainWindow> window;
  std::mutex mutex;
  std::vector<std::string> lines;
  std::vector<QString> boxTexts;
  QTimer boxCloser;
};

TEST_F(LabJackWindowTest, ALossDuringACycleStopsItWithOneBoxAndReconnectsSafely) {
  QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier);
  ASSERT_EQ(window->controller().runState(), kCycleRunning);
  ASSERT_TRUE(io->waitSettled(3s));
  ASSERT_EQ(device.reg(2001), 1) << "the pump rotates";
  device.clearLog();
  closeBoxes();
  device.dropAfter(0); // the next request, at the latest the keep-alive read, cuts the link
  runUntilLine("tavelor: lost the connection to the LabJack at 127.0.0.1:");
  const auto until = std::chrono::steady_clock::now() + 3s;
  while (boxTexts.empty() && std::chrono::steady_clock::now() < until)
    QApplication::processEvents(QEventLoop::AllEvents, 10);

  EXPECT_EQ(window->controller().runState(), kStopped);
  ASSERT_EQ(boxTexts.size(), 1u);
  EXPECT_EQ(boxTexts[0], "Connection to the LabJack at 127.0.0.1 lost; the cycle was stopped.");
  runUntilLine("tavelor: connected to the LabJack T7 at 127.0.0.1:");
  EXPECT_EQ(count("tavelor: lost the connection"), 1u);
  ASSERT_TRUE(io->waitSettled(3s));

  std::vector<testing::ModbusRequest> wire = device.writes();
  ASSERT_GE(wire.size(), 2u);
  EXPECT_EQ(wire[0].address, 1000);
  EXPECT_EQ(wire[0].values, (std::vector<std::uint16_t>{0, 0}));
  EXPECT_EQ(wire[1].address, 2000);
  EXPECT_EQ(wire[1].values, (std::vector<std::uint16_t>{0, 0, 0, 0}));
  EXPECT_EQ(device.reg(2001), 0) << "stopped: the pump stays off after the reconnect";
  EXPECT_EQ(boxTexts.size(), 1u);
}

TEST_F(LabJackWindowTest, ALossWithoutACycleGivesItsLinesAndNoBox) {
  closeBoxes();
  device.dropAfter(0);
  runUntilLine("tavelor: lost the connection to the LabJack at 127.0.0.1:");
  runUntilLine("tavelor: connected to the LabJack T7 at 127.0.0.1:");
  EXPECT_TRUE(boxTexts.empty());
  EXPECT_EQ(window->controller().runState(), kStopped);
}

} // namespace
} // namespace tavelor::testing
