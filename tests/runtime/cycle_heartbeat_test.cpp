// A controller with the programs' heartbeat and no window: Run starts the precise 55 ms timer,
// its ticks do the cycle's card work on Qt Core's event loop, and Stop ends them.
#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

#include "card/interface_card.h"
#include "cycle/controller.h"
#include "helpers/temp_dir.h"
#include "model/ids.h"
#include "model/tick_clock.h"
#include "runtime/cycle_heartbeat.h"
#include "sim/simulated_card.h"

namespace tavelor::testing {
namespace {

QCoreApplication &coreApp() {
  static int argc = 1;
  static char name[] = "runtime_tests";
  static char *argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

class HeartbeatTest : public ::testing::Test {
protected:
  HeartbeatTest() {
    coreApp();
    EXPECT_TRUE(controller.loadConfiguration().result.ok());
    controller.setUp();
  }

  TempDir dir{"tavelor-runtime"};
  SimulatedCard simulated{0x23A};
  InterfaceCard card{simulated, kDefaultPort};
  ManualTickClock clock{1000};
  Controller controller{{card, clock, dir.path()}};
};

TEST_F(HeartbeatTest, RunTicksWithoutAWindowUntilStop) {
  CycleHeartbeat heartbeat(controller);
  EXPECT_EQ(heartbeat.periodMs(), kCycleTimerMs);
  EXPECT_EQ(heartbeat.timerType(), Qt::PreciseTimer);
  EXPECT_FALSE(heartbeat.isActive());

  controller.startCycle();
  ASSERT_TRUE(heartbeat.isActive());
  // The default method pulses both valves at 0.1 minutes.
  clock.advance(6000);
  QSignalSpy ticked(&heartbeat, &CycleHeartbeat::ticked);
  ASSERT_TRUE(ticked.wait(5000));
  EXPECT_EQ(simulated.valvePulses(1), 1u);
  EXPECT_EQ(simulated.valvePulses(2), 1u);
  EXPECT_EQ(controller.lastTimeText(), "0.10");

  controller.menuCommand(id::kStop);
  EXPECT_FALSE(heartbeat.isActive());
  EXPECT_EQ(controller.runState(), kStopped);
}

TEST_F(HeartbeatTest, AHeartbeatGoneLeavesAControllerThatNeverTicks) {
  { CycleHeartbeat heartbeat(controller); }
  // Run and Stop reach no timer that is gone.
  controller.startCycle();
  EXPECT_EQ(controller.runState(), kCycleRunning);
  controller.stopCycle();
  EXPECT_EQ(controller.runState(), kStopped);
}

} // namespace
} // namespace tavelor::testing
