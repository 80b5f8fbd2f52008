// The station's requests on the program's controller and station: each does what the station
// window does, with its record event and the state file written; a value out of range is an
// error that changes nothing.  The status counts the cycle's minutes and the run's apart.
#include "remote/controller_requests_fixture.h"
#include "remote/rpc_protocol.h"

#include <string>
#include <vector>

namespace tavelor {
namespace {

using nlohmann::json;

using StationRequests = testing::ControllerRequests;

TEST_F(StationRequests, EachDoesTheWindowsOperationWithItsEventAndAWrongValueIsAnError) {
  json reply = call("station.position.set", {{"valve", 1}, {"position", 4}});
  EXPECT_EQ(reply["result"]["valve_positions"], json::array({4, 1})) << reply;
  reply = call("station.positions.set", {{"valve", 2}, {"positions", 6}});
  ASSERT_TRUE(reply.contains("result")) << reply;
  EXPECT_EQ(take(), (std::vector<std::string>{"position_set", "positions"}));

  reply = call("station.position.set", {{"valve", 2}, {"position", 7}});
  EXPECT_NE(reply["error"].dump().find("position must be 1 to 6"), std::string::npos) << reply;
  reply = call("station.positions.set", {{"valve", 1}, {"positions", 100}});
  EXPECT_NE(reply["error"].dump().find("positions must be 1 to 99"), std::string::npos) << reply;
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(station->state().valves[1], (ValvePosition{6, 1}));

  controller->menuCommand(id::kRotatingStart);
  clock.advance(60000);
  controller->menuCommand(id::kRotatingStop);
  take();
  EXPECT_GT(station->state().volumeMl, 1.0);
  ASSERT_TRUE(call("station.volume.reset").contains("result"));
  EXPECT_EQ(take(), std::vector<std::string>{"volume_reset"});
  EXPECT_EQ(station->state().volumeMl, 0);
}

TEST_F(StationRequests, TheStatusCountsTheCyclesMinutesAndTheRunsApart) {
  controller->fieldNotified(id::kCycleEdit, "1", true);
  controller->menuCommand(id::kRun);
  clock.advance(45000);
  controller->onCycleTick();
  clock.advance(30000); // past the cycle's end: the second cycle begins
  controller->onCycleTick();
  clock.advance(6000);
  json status = call("status")["result"];
  EXPECT_NEAR(status["cycle_minutes"].get<double>(), 0.1, 1e-9) << status;
  EXPECT_NEAR(status["run_minutes"].get<double>(), 1.35, 1e-9) << status;
  // The station window's values, for the page.
  EXPECT_EQ(status["station"]["cycle"], 2) << status;
  EXPECT_EQ(status["station"]["rotating"], true);
  EXPECT_NEAR(status["station"]["run_volume_ml"].get<double>(), station->runVolumeMl(), 1e-9);
  EXPECT_GT(status["station"]["run_volume_ml"].get<double>(), 0);
  EXPECT_NEAR(status["station"]["total_volume_ml"].get<double>(), station->totalVolumeMl(), 1e-9);
  EXPECT_EQ(
      status["station"]["position_counts"],
      json::array({station->state().valves[0].positions, station->state().valves[1].positions}));
  EXPECT_FALSE(status.contains("elapsed_minutes"));
  controller->menuCommand(id::kStop);
  status = call("status")["result"];
  EXPECT_EQ(status["cycle_minutes"], 0.0);
  EXPECT_EQ(status["run_minutes"], 0.0);
  EXPECT_EQ(status["station"]["cycle"], 0);
  EXPECT_EQ(status["station"]["rotating"], false);
}

// The page draws the window's chart: the program's own plot for the page's size, each valve
// mark at its time's column (left + round(t / cycle * width)).
TEST_F(StationRequests, TheChartIsTheWindowsPlotForTheAskersSize) {
  controller->fieldNotified(id::kCycleEdit, "2", true);
  controller->fieldNotified(id::kValve1Edit, "0.5", true);
  const json c = call("chart", {{"width", 600}, {"height", 220}})["result"];
  ASSERT_TRUE(c.contains("lines")) << c;
  EXPECT_EQ(c["rect"], json::array({35, 10, 585, 210}));
  EXPECT_EQ(c["cycle_minutes"], 2.0);
  const int column = 35 + 138; // 0.5 of 2 minutes of 550 columns, rounded
  bool marked = false;
  for (const json &l : c["lines"])
    marked = marked || (l[0] == column && l[2] == column && l[1] != l[3]);
  EXPECT_TRUE(marked) << c;
  EXPECT_NE(call("chart", {{"width", 20}, {"height", 220}}).dump().find("width and height"),
            std::string::npos);
}

// While the controller asks the operator something, a request that changes anything is refused
// and the status says a dialog is open; afterwards requests work again.
TEST_F(StationRequests, ARequestWhileTheControllerAsksIsRefused) {
  json during;
  json statusDuring;
  view.whileAsking = [&](const std::string &) {
    during = call("run");
    statusDuring = call("status")["result"];
  };
  controller->menuCommand(id::kWorkingData);
  EXPECT_EQ(during["error"]["code"], tavelor::rpc::kRefused) << during;
  EXPECT_EQ(statusDuring["dialog_open"], true) << statusDuring;
  EXPECT_EQ(controller->runState(), kStopped);
  view.whileAsking = nullptr;
  EXPECT_FALSE(call("run").contains("error"));
  EXPECT_EQ(controller->runState(), kCycleRunning);
}

} // namespace
} // namespace tavelor
