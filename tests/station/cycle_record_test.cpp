// A method run for several cycles through the controller on the simulated card: every valve
// and speed event of the record matches the card's own accesses, in count, order and time,
// and the expected positions move on from the state file's.
#include "station/station.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "helpers/temp_dir.h"
#include "model/ids.h"
#include "sim/simulated_card.h"

namespace tavelor {
namespace {

double numberAfter(const std::string &line, const std::string &key) {
  const std::size_t at = line.find("\"" + key + "\":");
  return at == std::string::npos ? -1 : std::strtod(line.c_str() + at + key.size() + 3, nullptr);
}

bool isEvent(const std::string &line, const char *kind) {
  return line.find(std::string("\"event\":\"") + kind + "\"") != std::string::npos;
}

// What the card saw: DAC words that differ from the one before, and valve bits raised.
struct CardChange {
  bool speed;    // else a valve step
  int valve = 0; // 1 or 2
  std::uint16_t dac = 0;
  double atMinutes; // since the cycle then running began
};

TEST(CycleRecord, EveryValveAndSpeedEventMatchesTheCardsAccessesForSeveralCycles) {
  testing::TempDir dir("tavelor-record");
  std::ofstream(dir.path() + "/tavelor-state.json")
      << R"({"valves": [{"positions": 10, "position": 1}, {"positions": 10, "position": 9}],)"
      << R"( "volume_ml": 0})" << '\n';
  SimulatedCard simulated(kDefaultPort);
  InterfaceCard card{simulated, kDefaultPort};
  ManualTickClock clock(0xFFFF0000u); // the tick count wraps within the first cycle
  Controller controller({card, clock, dir.path()});
  controller.setChartRect(chartRectForScreen(1920, 1080));
  ASSERT_TRUE(controller.loadConfiguration().result.ok());
  Station station(controller, {"tavelor-sim", "test", "simulated", {}, nullptr});
  std::vector<std::string> lines;
  station.record().setListener([&](const RecordedEvent &e) { lines.emplace_back(e.line); });
  controller.setUp();
  const std::pair<int, const char *> fields[] = {{id::kCycleEdit, "1"},
                                                 {id::kValve1Edit, "0.1,0.5"},
                                                 {id::kValve2Edit, "0.3,0.5"},
                                                 {id::kPumpEdit, "0.25,0.6"},
                                                 {id::kSpeedEdit, "1,2,3"}};
  for (const auto &[field, text] : fields)
    controller.fieldNotified(field, text, true);

  std::vector<CardChange> cardChanges;
  std::uint16_t lastDac = 0xFFFF;
  std::uint8_t lastControl = 0;
  simulated.setListener([&](const AccessEntry &e) {
    const double at =
        static_cast<std::int32_t>(clock.now() - controller.cycleStartTick()) / 60000.0;
    if (e.kind == AccessKind::kOutWord) {
      if (e.value != lastDac && lastDac != 0xFFFF)
        cardChanges.push_back({true, 0, e.value, at});
      lastDac = e.value;
    } else if (e.kind == AccessKind::kOutByte) {
      for (int v = 1; v <= 2; ++v) {
        const std::uint8_t bit = v == 1 ? latch::kValve1 : latch::kValve2;
        if ((e.value & bit) && !(lastControl & bit))
          cardChanges.push_back({false, v, 0, at});
      }
      lastControl = static_cast<std::uint8_t>(e.value);
    }
  });

  lines.clear(); // the typed texts' writes came before the card was watched
  controller.startCycle();
  // Three cycles and a little of the fourth, before its first step.
  for (int i = 0; controller.cycleNumber() < 4 ||
                  static_cast<std::int32_t>(clock.now() - controller.cycleStartTick()) < 3000;
       ++i) {
    clock.advance(i % 50 == 49 ? 400 : 55); // now and then a late tick
    controller.onCycleTick();
  }

  std::vector<std::string> changes;
  for (const std::string &l : lines)
    if (isEvent(l, "speed") || isEvent(l, "valve"))
      changes.push_back(l);
  ASSERT_EQ(changes.size(), cardChanges.size());
  // Each cycle: two speed changes and four valve steps (both valves at 0.5); each new cycle
  // also goes back to the first speed.
  ASSERT_EQ(changes.size(), 3u * 6 + 3);
  constexpr double kTick = 400 / 60000.0;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const CardChange &c = cardChanges[i];
    const std::string &l = changes[i];
    SCOPED_TRACE(l);
    EXPECT_EQ(isEvent(l, "speed"), c.speed);
    if (c.speed)
      EXPECT_EQ(numberAfter(l, "dac"), c.dac);
    else
      EXPECT_EQ(numberAfter(l, "valve"), c.valve);
    // A restart takes the start anew after the tick's card work: the access then counts
    // from the old start, the event's time too.
    EXPECT_NEAR(numberAfter(l, "at"), c.atMinutes, kTick);
    EXPECT_GE(numberAfter(l, "late_ms"), 0);
    EXPECT_LE(numberAfter(l, "late_ms"), 400);
  }

  int restarts = 0;
  for (const std::string &l : lines) {
    if (isEvent(l, "restart")) {
      EXPECT_EQ(numberAfter(l, "cycle"), 2 + restarts++);
    }
  }
  EXPECT_EQ(restarts, 3);
  // Two steps a cycle each: valve 1 from 1, valve 2 from 9 through 10 to 1 and on.
  EXPECT_EQ(station.state().valves[0].position, 7);
  EXPECT_EQ(station.state().valves[1].position, 5);
}

} // namespace
} // namespace tavelor
