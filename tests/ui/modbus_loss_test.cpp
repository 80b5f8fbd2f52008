// The window on a Modbus device by its map, wired as the programs wire it: losing the device
// during a cycle stops the cycle with one message box, as on the LabJack.
#include <QTest>

#include "app/card_trace.h"
#include "app/labjack_parts.h"
#include "helpers/modbus_emulator.h"
#include "labjack_window_fixture.h"

namespace tavelor::testing {
namespace {

using namespace std::chrono_literals;

class ModbusLossTest : public LabJackWindowTest {
protected:
  void SetUp() override {
    relays->setRegs(30, {0x4D42});
    CardOption option;
    option.modbus = ModbusTarget{};
    option.modbus->tcp = {"127.0.0.1", relays->port()};
    ModbusMap map;
    map.name = "relay module";
    map.analog = {{10, ValueType::kU16, WordOrder::kHighFirst}, 0, 5000};
    map.lines = {LineOutput{true, 0, 0}, LineOutput{true, 1, 0}, LineOutput{true, 2, 0},
                 LineOutput{true, 3, 0}};
    map.probe = RegisterValue{30, ValueType::kU16, WordOrder::kHighFirst};
    map.probeValue = 0x4D42;
    map.keepAlive = 100ms;
    option.map = map;
    parts = std::make_unique<LabJackParts>(option, trace);
    app = std::make_unique<AppParts>(parts->parts());
    controller =
        std::make_unique<Controller>(Controller::Environment{app->card, clock, dir.path()});
    controller->setProber(app->prober);
    window = std::make_unique<MainWindow>(*controller, MainWindow::Environment{QSize(800, 600)});
    ASSERT_TRUE(window->loadConfiguration().result.ok());
    window->setupMainWindow();
    window->show();
    app->attach(controller.get(), nullptr);
    ASSERT_TRUE(runUntil([this] { return !relays->writes().empty(); }));
  }
  void TearDown() override {
    app->attach(nullptr, nullptr);
    stop();
    parts.reset();
  }

  std::unique_ptr<ModbusEmulator> relays = ModbusEmulator::tcp();
  CardTrace trace{"tavelor", "", std::chrono::steady_clock::now()};
  std::unique_ptr<LabJackParts> parts;
  std::unique_ptr<AppParts> app;
};

TEST_F(ModbusLossTest, ALossDuringACycleStopsItWithOneBox) {
  QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier);
  ASSERT_EQ(controller->runState(), kCycleRunning);
  ASSERT_TRUE(runUntil([this] { return relays->coil(1); })) << "the pump rotates";
  closeBoxes();
  relays->dropAfter(0); // the next request, at the latest the keep-alive read, cuts the link
  ASSERT_TRUE(runUntil([this] { return !boxTexts.empty(); }));
  for (int i = 0; i < 20; ++i)
    QApplication::processEvents();
  EXPECT_EQ(controller->runState(), kStopped);
  ASSERT_EQ(boxTexts.size(), 1u);
  EXPECT_EQ(boxTexts[0], QStringLiteral("Connection to the Modbus device at 127.0.0.1:%1 lost; "
                                        "the cycle was stopped.")
                             .arg(relays->port()));
  // The reconnect starts from the safe state and the stopped cycle leaves the pump off.
  ASSERT_TRUE(runUntil([this] { return relays->log().size() > 3 && !relays->coil(1); }));
  EXPECT_EQ(boxTexts.size(), 1u);
}

} // namespace
} // namespace tavelor::testing
