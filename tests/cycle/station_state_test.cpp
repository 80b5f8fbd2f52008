// Expected valve positions, the volume pumped, and the state file that keeps them.
#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

#include "card/interface_card.h"
#include "cycle/state_saver.h"
#include "cycle/station_state.h"
#include "cycle/volume_meter.h"
#include "helpers/temp_dir.h"

namespace tavelor {
namespace {

// A file that cannot be opened gives an empty string, which then fails the caller's comparison.
std::string readFile(const std::string &path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(ValvePositions, EveryPulseMovesOnAndTheLastWrapsToOne) {
  ValvePosition valve;
  EXPECT_EQ(valve, (ValvePosition{10, 1}));
  // Eleven pulses from position 1: nine reach 10, the tenth wraps to 1 and the last shows that
  // counting goes on from there.
  for (int expected : {2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 2})
    EXPECT_EQ(stepValve(valve), expected);
  ValvePosition single{1, 1};
  EXPECT_EQ(stepValve(single), 1);

  // A position must lie between 1 and the valve's count, and a count between 1 and 99. A refused
  // call changes nothing, which the {10, 10} below confirms.
  EXPECT_FALSE(setValvePosition(valve, 0));
  EXPECT_FALSE(setValvePosition(valve, 11));
  EXPECT_TRUE(setValvePosition(valve, 10));
  EXPECT_FALSE(setValvePositionCount(valve, 0));
  EXPECT_FALSE(setValvePositionCount(valve, 100));
  EXPECT_EQ(valve, (ValvePosition{10, 10}));
  EXPECT_TRUE(setValvePositionCount(valve, 6));
  EXPECT_EQ(valve, (ValvePosition{6, 6})) << "a position beyond the new count becomes the last";
  EXPECT_TRUE(setValvePositionCount(valve, 99));
  // Raising the count to 99 left the position at 6, so the next pulse gives 7 instead of wrapping
  // to 1.
  EXPECT_EQ(stepValve(valve), 7);
}

TEST(VolumeMeter, VoltsTimesTheVolumeFactorWhileRotatingAcrossTheTickWrap) {
  // 819 counts are 0.999999 V; at 2 ml/min per volt that is 1.999998 ml/min.
  const double flow = 819 * kVoltsPerCount.toDouble() * 2.0;
  // 5.0 ml is the total carried in from before; it counts in totalMl() but not in runMl().
  VolumeMeter meter(5.0);
  const std::uint32_t start = 0xFFFFFFFFu - 30000; // wraps half a minute in
  // The output is set at the same tick as the run starts, so the whole first minute flows at this
  // rate and belongs to the run.
  meter.setOutput(start, 819, true, 2.0);
  meter.startRun(start);
  meter.advance(start + 60000);
  EXPECT_NEAR(meter.runMl(), flow, 1e-9);
  meter.setOutput(start + 60000, 819, false, 2.0); // stopped: nothing flows
  meter.advance(start + 120000);
  EXPECT_NEAR(meter.runMl(), flow, 1e-9);
  meter.setOutput(start + 120000, 4095, true, 0.0); // a factor not above 0 counts no flow
  meter.advance(start + 180000);
  EXPECT_NEAR(meter.runMl(), flow, 1e-9);
  meter.setOutput(start + 180000, 4095, true, 1.0);
  // The earlier tick must not move the meter's clock back either: the next call would then count
  // 30.055 seconds instead of 30.
  meter.advance(start + 180000 - 55); // a tick from before counts nothing
  meter.advance(start + 180000 + 30000);
  EXPECT_NEAR(meter.runMl(), flow + 4095 * kVoltsPerCount.toDouble() / 2, 1e-9);
  EXPECT_NEAR(meter.totalMl(), 5.0 + meter.runMl(), 1e-9);

  meter.startRun(start + 240000);
  EXPECT_EQ(meter.runMl(), 0);
  meter.resetTotal();
  EXPECT_EQ(meter.totalMl(), 0);
}

// After the run's end the pump may turn on by hand: that volume is the hand's, in the total,
// and the run's stays as it was at the end.
TEST(VolumeMeter, WhatFlowsOutsideARunIsTheHandsUntilTaken) {
  // Full output at a factor of 1, just under 5 ml/min.
  const double mlPerMinute = 4095 * kVoltsPerCount.toDouble();
  VolumeMeter meter;
  meter.setOutput(0, 4095, true, 1.0); // turning by hand before the run
  // Starting and stopping a run also settle the time up to that moment: the minute before the
  // start goes to the hand, the minute up to the stop to the run.
  meter.startRun(60000);
  meter.stopRun(120000);
  meter.advance(150000); // turning by hand after it
  EXPECT_NEAR(meter.runMl(), mlPerMinute, 1e-9);
  // One minute before the run and half a minute after it.
  EXPECT_NEAR(meter.handMl(), 1.5 * mlPerMinute, 1e-9);
  EXPECT_NEAR(meter.totalMl(), 2.5 * mlPerMinute, 1e-9);
  // Taking the volume also clears it, so the same millilitres cannot be booked twice; the next
  // half minute starts from 0.
  EXPECT_NEAR(meter.takeHandMl(), 1.5 * mlPerMinute, 1e-9);
  EXPECT_EQ(meter.handMl(), 0);
  meter.advance(180000);
  EXPECT_NEAR(meter.takeHandMl(), 0.5 * mlPerMinute, 1e-9);
  EXPECT_NEAR(meter.runMl(), mlPerMinute, 1e-9);
}

TEST(StationStateFile, WrittenInItsFormAndReadBackWithKeysOfOthersKept) {
  testing::TempDir dir;
  StationState state;
  state.valves = {ValvePosition{10, 3}, ValvePosition{12, 12}};
  state.volumeMl = 12.5;
  ASSERT_TRUE(saveStationState(dir.path(), state).ok());
  EXPECT_EQ(readFile(dir.file("tavelor-state.json")),
            "{\"valves\": [{\"positions\": 10, \"position\": 3}, "
            "{\"positions\": 12, \"position\": 12}], \"volume_ml\": 12.5}\n");

  // The temporary stream is closed at the end of this statement, so the text is on file before it
  // is loaded. The keys come in another order and with strangers among them, neither of which
  // counts as damage.
  std::ofstream(dir.file("tavelor-state.json"))
      << "{\"note\": \"B\xC3\xBCro\", \"valves\": [{\"position\": 2, \"positions\": 5, \"x\": 1},"
         " {\"positions\": 99, \"position\": 99}], \"volume_ml\": 0, \"more\": [1, {}]}";
  const StateLoad load = loadStationState(dir.path());
  EXPECT_EQ(load.problem, "");
  EXPECT_EQ(load.state.valves[0], (ValvePosition{5, 2}));
  EXPECT_EQ(load.state.valves[1], (ValvePosition{99, 99}));
  ASSERT_TRUE(saveStationState(dir.path(), load.state).ok());
  EXPECT_EQ(loadStationState(dir.path()).state, load.state);
  // The foreign value survives the save but is written anew: the blank after its comma is gone.
  EXPECT_NE(readFile(dir.file("tavelor-state.json")).find("\"more\": [1,{}]"), std::string::npos);
}

TEST(StationStateFile, MissingGivesDefaultsSilentlyDamagedGivesDefaultsAndOneLine) {
  testing::TempDir dir;
  const StateLoad missing = loadStationState(dir.path());
  EXPECT_EQ(missing.problem, "");
  EXPECT_EQ(missing.state, StationState{});

  // One broken rule each is enough: an empty or cut-off file, the wrong outer type, missing or too
  // few valves, a position or count out of range, a fraction, a negative volume, a number given as
  // text, bytes that are no JSON.
  const char *damaged[] = {
      "",
      "{\"valves\": [{\"positions\": 10, \"position\": 3}",
      "[]",
      "{\"volume_ml\": 1}",
      "{\"valves\": [{\"positions\": 10, \"position\": 3}], \"volume_ml\": 1}",
      "{\"valves\": [{\"positions\": 10, \"position\": 11}, {\"positions\": 10, \"position\": 1}],"
      " \"volume_ml\": 1}",
      "{\"valves\": [{\"positions\": 100, \"position\": 1}, {\"positions\": 10, \"position\": 1}],"
      " \"volume_ml\": 1}",
      "{\"valves\": [{\"positions\": 10, \"position\": 1.5}, {\"positions\": 10, \"position\": 1}],"
      " \"volume_ml\": 1}",
      "{\"valves\": [{\"positions\": 10, \"position\": 1}, {\"positions\": 10, \"position\": 1}],"
      " \"volume_ml\": -1}",
      "{\"valves\": [{\"positions\": 10, \"position\": 1}, {\"positions\": 10, \"position\": 1}],"
      " \"volume_ml\": \"12\"}",
      "\xFF\xFE",
  };
  for (const char *text : damaged) {
    std::ofstream(dir.file("tavelor-state.json"), std::ios::trunc) << text;
    const StateLoad load = loadStationState(dir.path());
    // Nothing is salvaged: even where one valve is valid, the whole state falls back to the
    // defaults.
    EXPECT_EQ(load.state, StationState{}) << text;
    // Position 0 means the line begins with the file's path, so a reader of the message knows
    // which file is meant.
    EXPECT_EQ(load.problem.find(dir.file("tavelor-state.json") + ": damaged ("), 0u)
        << load.problem;
    EXPECT_EQ(load.problem.find('\n'), std::string::npos);
  }
  ::unlink(dir.file("tavelor-state.json").c_str());
  ::mkdir(dir.file("tavelor-state.json").c_str(), 0700);
  // A failure to read is told apart from damage: the line gives the system's reason and not
  // "damaged".
  EXPECT_EQ(loadStationState(dir.path()).problem,
            dir.file("tavelor-state.json") + ": Is a directory; the defaults are used");
}

TEST(StateSaver, SavesOffTheCallersThreadTheNewestStateAndReportsAFailureOnce) {
  testing::TempDir dir;
  // Declared outside the block so that it outlives the saver, whose callback refers to it. It is
  // read only after the saver is gone, when no further report can arrive.
  std::vector<ConfigResult> failures;
  {
    StateSaver saver(dir.path(), [&](const ConfigResult &r) { failures.push_back(r); });
    StationState state;
    // Ten saves in quick succession; only the newest state has to be on file once flush() returns,
    // so the test does not ask for the ones in between.
    for (int p = 1; p <= 10; ++p) {
      state.valves[0].position = p;
      saver.save(state);
    }
    saver.flush();
    EXPECT_EQ(loadStationState(dir.path()).state.valves[0].position, 10);

    ::unlink(dir.file("tavelor-state.json").c_str());
    ::mkdir(dir.file("tavelor-state.json").c_str(), 0700); // refused with 5 from now on
    // Each flush() makes sure this save has been tried before the next is handed over. Otherwise
    // the two could merge into one attempt, and the single report would prove nothing.
    saver.save(state);
    saver.flush();
    saver.save(state);
    saver.flush();
    ::rmdir(dir.file("tavelor-state.json").c_str());
    // The directory is gone, so saving works again. There is no flush() here: the saver's
    // destructor has to write this state before the block ends.
    state.volumeMl = 2.5;
    saver.save(state); // the last one is saved at the end
  }
  // Two saves were refused in a row, but only the first was reported.
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].error, 5);
  EXPECT_EQ(loadStationState(dir.path()).state.volumeMl, 2.5);
}

} // namespace
} // namespace tavelor
