// Expected valve positions, the volume pumped, and the state file that keeps them.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

#include "card/interface_card.h"
#include "helpers/temp_dir.h"
#include "station/state_saver.h"
#include "station/station_state.h"
#include "station/volume_meter.h"

namespace tavelor {
namespace {

// Checks the station's lasting figures from the arithmetic up to the disk: stepping and setting
// valves, adding up pumped volume over millisecond ticks, reading and writing the JSON state file,
// and saving it in the background. The file tests write raw text into a temporary folder, load it
// and compare the state, the problem line and the damaged text that was kept. The saver tests feed
// such a load back into a StateSaver, and use flush() or the saver's destruction as the point
// after which the disk may be looked at.
std::string readFile(const std::string &path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(ValvePositions, EveryPulseMovesOnAndTheLastWrapsToOne) {
  ValvePosition valve;
  EXPECT_EQ(valve, (ValvePosition{10, 1}));
  // Eleven pulses from position 1 of 10: nine reach 10, the tenth wraps to 1 and the eleventh
  // leaves the valve at 2.
  for (int expected : {2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 2})
    EXPECT_EQ(stepValve(valve), expected);
  ValvePosition single{1, 1};
  EXPECT_EQ(stepValve(single), 1);

  EXPECT_FALSE(setValvePosition(valve, 0));
  EXPECT_FALSE(setValvePosition(valve, 11));
  EXPECT_TRUE(setValvePosition(valve, 10));
  // Refused counts change nothing, so the valve still stands at 10 of 10 afterwards. Counts from 1
  // to 99 are the accepted range.
  EXPECT_FALSE(setValvePositionCount(valve, 0));
  EXPECT_FALSE(setValvePositionCount(valve, 100));
  EXPECT_EQ(valve, (ValvePosition{10, 10}));
  EXPECT_TRUE(setValvePositionCount(valve, 6));
  EXPECT_EQ(valve, (ValvePosition{6, 6})) << "a position beyond the new count becomes the last";
  EXPECT_TRUE(setValvePositionCount(valve, 99));
  // Raising the count from 6 to 99 left the position at 6, so the next pulse goes to 7 and does
  // not wrap.
  EXPECT_EQ(stepValve(valve), 7);
}

TEST(VolumeMeter, VoltsTimesTheVolumeFactorWhileRotatingAcrossTheTickWrap) {
  // 819 counts are 0.999999 V; at 2 ml/min per volt that is 1.999998 ml/min.
  const double flow = 819 * kVoltsPerCount.toDouble() * 2.0;
  // The total carries on from 5.0 ml, while a run's volume starts at 0; the two are compared at
  // the end.
  VolumeMeter meter(5.0);
  const std::uint32_t start = 0xFFFFFFFFu - 30000; // wraps half a minute in
  meter.setOutput(start, 819, true, 2.0);
  meter.startRun(start);
  // start + 60000 wraps to 29999, yet the unsigned difference is still 60000 ms, so exactly one
  // minute of flow is counted. Comparing the ticks directly would take the later one for the
  // earlier.
  meter.advance(start + 60000);
  EXPECT_NEAR(meter.runMl(), flow, 1e-9);
  // The new output holds from its own tick on; the minute before it was already counted with the
  // old one.
  meter.setOutput(start + 60000, 819, false, 2.0); // stopped: nothing flows
  meter.advance(start + 120000);
  EXPECT_NEAR(meter.runMl(), flow, 1e-9);
  meter.setOutput(start + 120000, 4095, true, 0.0); // a factor not above 0 counts no flow
  meter.advance(start + 180000);
  EXPECT_NEAR(meter.runMl(), flow, 1e-9);
  meter.setOutput(start + 180000, 4095, true, 1.0);
  // As an unsigned difference, 55 ms back would be 4294967241 ms, or nearly 50 days of flow.
  meter.advance(start + 180000 - 55); // a tick from before counts nothing
  // The early tick must not move the meter's last tick back either: exactly 30000 ms count here,
  // not 30055, hence half of the volume per minute below.
  meter.advance(start + 180000 + 30000);
  EXPECT_NEAR(meter.runMl(), flow + 4095 * kVoltsPerCount.toDouble() / 2, 1e-9);
  EXPECT_NEAR(meter.totalMl(), 5.0 + meter.runMl(), 1e-9);

  // The pump is still turning from before, but what flowed up to this tick does not belong to the
  // new run.
  meter.startRun(start + 240000);
  EXPECT_EQ(meter.runMl(), 0);
  meter.resetTotal();
  EXPECT_EQ(meter.totalMl(), 0);
}

// After the run's end the pump may turn on by hand: that volume is the hand's, in the total,
// and the run's stays as it was at the end.
TEST(VolumeMeter, WhatFlowsOutsideARunIsTheHandsUntilTaken) {
  // Volume per minute at this output with a factor of 1. The ticks below are multiples of half a
  // minute, so each expected volume is a simple multiple of it.
  const double mlPerMinute = 4095 * kVoltsPerCount.toDouble();
  VolumeMeter meter;
  meter.setOutput(0, 4095, true, 1.0); // turning by hand before the run
  // No advance() comes before this, so startRun itself has to count the first minute, and as the
  // hand's. stopRun likewise closes the run's minute at 120000.
  meter.startRun(60000);
  meter.stopRun(120000);
  meter.advance(150000); // turning by hand after it
  EXPECT_NEAR(meter.runMl(), mlPerMinute, 1e-9);
  // One minute before the run and half a minute after it make 1.5; with the run's own minute the
  // total is 2.5.
  EXPECT_NEAR(meter.handMl(), 1.5 * mlPerMinute, 1e-9);
  EXPECT_NEAR(meter.totalMl(), 2.5 * mlPerMinute, 1e-9);
  EXPECT_NEAR(meter.takeHandMl(), 1.5 * mlPerMinute, 1e-9);
  EXPECT_EQ(meter.handMl(), 0);
  // Taking emptied the hand's volume, so the next 30 seconds give 0.5 and not 2.0.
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
  // The whole text is compared, with spacing and the final newline, so a change to the written
  // form fails here.
  EXPECT_EQ(readFile(dir.file("tavelor-state.json")),
            "{\"valves\": [{\"positions\": 10, \"position\": 3}, "
            "{\"positions\": 12, \"position\": 12}], \"volume_ml\": 12.5}\n");

  // The known keys stand in another order than the saver's, unknown keys sit at the top level and
  // inside a valve, and the name holds UTF-8 bytes. 99 is the greatest count a valve can have.
  std::ofstream(dir.file("tavelor-state.json"))
      << "{\"note\": \"B\xC3\xBCro\", \"valves\": [{\"position\": 2, \"positions\": 5, \"x\": 1},"
         " {\"positions\": 99, \"position\": 99}], \"volume_ml\": 0, \"more\": [1, {}]}";
  const StateLoad load = loadStationState(dir.path());
  EXPECT_EQ(load.problem, "");
  EXPECT_EQ(load.state.valves[0], (ValvePosition{5, 2}));
  EXPECT_EQ(load.state.valves[1], (ValvePosition{99, 99}));
  // Saving puts the known keys first and the others behind them, here "more" before "note"
  // although the file began with "note". Their values survive in meaning, not in spacing: [1, {}]
  // comes back as [1,{}].
  ASSERT_TRUE(saveStationState(dir.path(), load.state).ok());
  EXPECT_EQ(loadStationState(dir.path()).state, load.state);
  // Other keys are kept at every level, a valve's own among them.
  EXPECT_EQ(readFile(dir.file("tavelor-state.json")),
            "{\"valves\": [{\"positions\": 5, \"position\": 2, \"x\": 1}, "
            "{\"positions\": 99, \"position\": 99}], \"volume_ml\": 0, "
            "\"more\": [1,{}], \"note\": \"B\xC3\xBCro\"}\n");
}

TEST(StationStateFile, MissingGivesDefaultsSilentlyDamagedGivesDefaultsAndOneLine) {
  testing::TempDir dir;
  const StateLoad missing = loadStationState(dir.path());
  EXPECT_EQ(missing.problem, "");
  EXPECT_EQ(missing.state, StationState{});
  // A missing file leaves nothing to keep, so a saver has no old text to set aside.
  EXPECT_FALSE(missing.damaged);

  // An empty file, one cut off in the middle, valid JSON whose top level is not an object, and
  // bytes that are not UTF-8.
  const char *damaged[] = {
      "",
      "{\"valves\": [{\"positions\": 10, \"position\": 3}",
      "[]",
      "\xFF\xFE",
  };
  for (const char *text : damaged) {
    std::ofstream(dir.file("tavelor-state.json"), std::ios::trunc) << text;
    const StateLoad load = loadStationState(dir.path());
    EXPECT_EQ(load.state, StationState{}) << text;
    // Finding the prefix at 0 means the line begins with the path; the reason in the brackets is
    // left open.
    EXPECT_EQ(load.problem.find(dir.file("tavelor-state.json") + ": damaged ("), 0u)
        << load.problem;
    EXPECT_EQ(load.problem.find('\n'), std::string::npos);
    ASSERT_TRUE(load.damaged);
    EXPECT_EQ(load.damaged->text, text) << "kept as it was read";
  }
  ::unlink(dir.file("tavelor-state.json").c_str());
  ::mkdir(dir.file("tavelor-state.json").c_str(), 0700);
  // A directory under the file's name is a reported problem, unlike a missing file, and the
  // message carries the system's own reason.
  EXPECT_EQ(loadStationState(dir.path()).problem,
            dir.file("tavelor-state.json") + ": Is a directory; the defaults are used");
}

// A valve is taken or dropped as a whole: one bad number resets both its count and its position. A
// list without exactly two entries resets both valves, while the volume is still read.
TEST(StationStateFile, EachFieldIsReadOnItsOwnADamagedOneTakesItsDefault) {
  testing::TempDir dir;
  const std::string good1 = "{\"positions\": 12, \"position\": 4}";
  const std::string good2 = "{\"positions\": 6, \"position\": 6, \"tag\": \"B\"}";
  struct Case {
    std::string text;
    ValvePositions valves;
    double volume;
    const char *why;
  };
  // fresh is the default valve, position 1 of 10, expected wherever an entry is damaged.
  const ValvePosition v1{12, 4}, v2{6, 6}, fresh{};
  // A missing volume counts as damage just like a wrong type or a negative number. In the last
  // case 3 is no object and 1.5 no whole position; the reasons are joined in the order valve 1,
  // valve 2, volume.
  const Case cases[] = {
      {"{\"valves\": [" + good1 + ", " + good2 + "], \"volume_ml\": \"12\"}",
       {v1, v2},
       0,
       "\"volume_ml\" is not a volume"},
      {"{\"valves\": [" + good1 + ", " + good2 + "], \"volume_ml\": -1}",
       {v1, v2},
       0,
       "\"volume_ml\" is not a volume"},
      {"{\"valves\": [" + good1 + ", " + good2 + "]}",
       {v1, v2},
       0,
       "\"volume_ml\" is not a volume"},
      {"{\"volume_ml\": 7.5}", {fresh, fresh}, 7.5, "\"valves\" is not a list of two valves"},
      {"{\"valves\": [" + good1 + "], \"volume_ml\": 7.5}",
       {fresh, fresh},
       7.5,
       "\"valves\" is not a list of two valves"},
      {"{\"valves\": [{\"positions\": 10, \"position\": 11}, " + good2 + "], \"volume_ml\": 7.5}",
       {fresh, v2},
       7.5,
       "valve 1 has no positions 1 to 99 and position within them"},
      {"{\"valves\": [" + good1 + ", {\"positions\": 100, \"position\": 1}], \"volume_ml\": 7.5}",
       {v1, fresh},
       7.5,
       "valve 2 has no positions 1 to 99 and position within them"},
      {"{\"valves\": [3, {\"positions\": 10, \"position\": 1.5}], \"volume_ml\": null}",
       {fresh, fresh},
       0,
       "valve 1 has no positions 1 to 99 and position within them; valve 2 has no positions 1 "
       "to 99 and position within them; \"volume_ml\" is not a volume"},
  };
  for (const Case &c : cases) {
    std::ofstream(dir.file("tavelor-state.json"), std::ios::trunc) << c.text;
    const StateLoad load = loadStationState(dir.path());
    EXPECT_EQ(load.state.valves, c.valves) << c.text;
    EXPECT_EQ(load.state.volumeMl, c.volume) << c.text;
    EXPECT_EQ(load.problem, dir.file("tavelor-state.json") + ": damaged (" + c.why +
                                "); the defaults are used for that, the rest as the file has it")
        << c.text;
    ASSERT_TRUE(load.damaged) << c.text;
    // The whole text is kept even if only one field is bad, so nothing of the file is lost when a
    // later save replaces it.
    EXPECT_EQ(load.damaged->text, c.text);
  }
  // A good valve's own keys stay with it when another field is damaged.
  std::ofstream(dir.file("tavelor-state.json"), std::ios::trunc)
      << "{\"valves\": [" + good1 + ", " + good2 + "], \"volume_ml\": \"12\"}";
  const StateLoad load = loadStationState(dir.path());
  // Index 1 is the second valve, as in valves. The value is held as JSON text, so the string keeps
  // its quotes.
  EXPECT_EQ(load.state.valveOtherKeys[1], (OtherKeys{{"tag", "\"B\""}}));
}

TEST(StationStateFile, AnythingButARegularFileIsRefusedWithoutWaiting) {
  testing::TempDir dir;
  // Opening a FIFO for reading waits for a writer unless told not to.
  ASSERT_EQ(::mkfifo(dir.file("tavelor-state.json").c_str(), 0600), 0);
  // The FIFO has no writer, so a plain blocking open would hang the test here and not fail it.
  const StateLoad fifo = loadStationState(dir.path());
  EXPECT_EQ(fifo.problem,
            dir.file("tavelor-state.json") + ": not a regular file; the defaults are used");
  EXPECT_EQ(fifo.state, StationState{});
  EXPECT_FALSE(fifo.damaged);
  ::unlink(dir.file("tavelor-state.json").c_str());
  // The check has to look at what the link leads to: /dev/zero opens at once but never ends, so
  // reading it to the end would not return.
  ASSERT_EQ(::symlink("/dev/zero", dir.file("tavelor-state.json").c_str()), 0);
  EXPECT_EQ(loadStationState(dir.path()).problem,
            dir.file("tavelor-state.json") + ": not a regular file; the defaults are used");
}

TEST(StationStateFile, LeftoversOfKilledSavesAreRemovedAndNothingElse) {
  testing::TempDir dir;
  // Removable names end in a dot and six letters or digits, after the state file's name or after
  // its .damaged copy.
  const char *leftovers[] = {"tavelor-state.json.a1B2c3", "tavelor-state.json.XXXXXX",
                             "tavelor-state.json.damaged.Zz09aQ"};
  // Near misses: five or seven characters, a dash among the six, another file's name, and the real
  // files themselves. Even .backup, six letters long, has to stay, so length and letters alone do
  // not decide.
  const char *kept[] = {"tavelor-state.json",
                        "tavelor-state.json.damaged",
                        "tavelor-state.json.a1B2c",
                        "tavelor-state.json.a1B2c34",
                        "tavelor-state.json.a1-2c3",
                        "korvent.ini.a1B2c3",
                        "tavelor-state.json.damaged.Zz09a",
                        "tavelor-state.json.backup"};
  for (const char *name : leftovers)
    std::ofstream(dir.file(name)) << "{";
  for (const char *name : kept)
    std::ofstream(dir.file(name)) << "{";
  // A link of that form is left alone: what it leads to is not ours to remove.
  ASSERT_EQ(::symlink("korvent.ini.a1B2c3", dir.file("tavelor-state.json.L1nk00").c_str()), 0);
  ASSERT_EQ(::mkdir(dir.file("tavelor-state.json.D1r000").c_str(), 0700), 0);
  removeLeftoverStateFiles(dir.path());
  struct stat st {};
  // lstat looks at the entry itself. With stat, a link whose target was gone would look removed.
  for (const char *name : leftovers)
    EXPECT_NE(::lstat(dir.file(name).c_str(), &st), 0) << name;
  for (const char *name : kept)
    EXPECT_EQ(::lstat(dir.file(name).c_str(), &st), 0) << name;
  EXPECT_EQ(::lstat(dir.file("tavelor-state.json.L1nk00").c_str(), &st), 0);
  EXPECT_EQ(::lstat(dir.file("tavelor-state.json.D1r000").c_str(), &st), 0);
}

TEST(StateSaver, ADamagedFileIsKeptOnceBeforeTheFirstSaveReplacesIt) {
  testing::TempDir dir;
  const std::string damagedText = "{\"valves\": [], \"volume_ml\": 3, \"lab\": 1}";
  // An older damaged copy is already there; the newer damage is expected to replace it.
  std::ofstream(dir.file("tavelor-state.json.damaged")) << "older damage";
  std::ofstream(dir.file("tavelor-state.json")) << damagedText;
  StateLoad load = loadStationState(dir.path());
  ASSERT_TRUE(load.damaged);
  {
    // Only the damaged text is moved into the saver; load.state stays with the test, which changes
    // and saves it below.
    StateSaver saver(dir.path(), {.damaged = std::move(load.damaged)});
    EXPECT_EQ(readFile(dir.file("tavelor-state.json")), damagedText) << "nothing saved yet";
    load.state.valves[0].position = 2;
    saver.save(load.state);
    // Without this wait the copy might not be there yet when it is read.
    saver.flush();
    EXPECT_EQ(readFile(dir.file("tavelor-state.json.damaged")), damagedText);
    load.state.valves[0].position = 3;
    // No flush follows: the saver is destroyed at the end of the block, and position 3 below shows
    // that the pending save was still done.
    saver.save(load.state); // a good file never goes to .damaged
  }
  EXPECT_EQ(readFile(dir.file("tavelor-state.json.damaged")), damagedText);
  const StateLoad again = loadStationState(dir.path());
  EXPECT_EQ(again.problem, "");
  EXPECT_EQ(again.state.valves[0].position, 3);
  // The damaged list of valves cost neither the volume nor the unknown key; both went through the
  // load and the two saves.
  EXPECT_EQ(again.state.volumeMl, 3);
  EXPECT_EQ(again.state.otherKeys, (OtherKeys{{"lab", "1"}}));

  // A file too large to hold is moved aside as it stands.
  const std::string large = "{\"pad\": \"" + std::string(1 << 21, 'x') + "\"}";
  // The padding alone is 2097152 characters. The load still reports damage, and the file on disk
  // has to reach .damaged unshortened.
  std::ofstream(dir.file("tavelor-state.json"), std::ios::trunc) << large;
  StateLoad big = loadStationState(dir.path());
  ASSERT_TRUE(big.damaged);
  {
    StateSaver saver(dir.path(), {.damaged = std::move(big.damaged)});
    // The loaded state is the default one, so the file that replaces the large one reads back as
    // defaults.
    saver.save(big.state);
  }
  EXPECT_EQ(readFile(dir.file("tavelor-state.json.damaged")), large);
  EXPECT_EQ(loadStationState(dir.path()).state, StationState{});
}

TEST(StateSaver, ASaveWaitsForTheRecordLineItFollowsFrom) {
  testing::TempDir dir;
  std::mutex mutex;
  std::condition_variable changed;
  std::uint64_t written = 0;
  std::vector<std::uint64_t> awaited;
  // The hook notes the event it is asked about, then blocks until the test says that line is
  // written. What it captures is declared before the saver and so outlives it.
  StateSaver saver(dir.path(), {.awaitRecord = [&](std::uint64_t event) {
                     std::unique_lock lock(mutex);
                     awaited.push_back(event);
                     changed.notify_all();
                     changed.wait(lock, [&] { return written >= event; });
                   }});
  StationState state;
  state.valves[1].position = 5;
  saver.save(state, 7);
  {
    std::unique_lock lock(mutex);
    // Waits until the saver is inside the hook. Only then does the missing file below prove that
    // the save is held back, and not merely that it has not begun.
    changed.wait(lock, [&] { return !awaited.empty(); });
  }
  struct stat st {};
  EXPECT_NE(::stat(dir.file("tavelor-state.json").c_str(), &st), 0)
      << "not saved before the record has the line";
  {
    // Set under the lock, so the hook cannot check the old value and then miss the notification.
    const std::lock_guard lock(mutex);
    written = 7;
  }
  changed.notify_all();
  saver.flush();
  // Asked once, and with the event number given to save().
  EXPECT_EQ(awaited, (std::vector<std::uint64_t>{7}));
  EXPECT_EQ(loadStationState(dir.path()).state.valves[1].position, 5);
}

TEST(StateSaver, SavesOffTheCallersThreadTheNewestStateAndReportsAFailureOnce) {
  testing::TempDir dir;
  std::vector<ConfigResult> failures;
  int worksAgain = 0;
  {
    StateSaverHooks hooks;
    hooks.onFailure = [&](const ConfigResult &r) { failures.push_back(r); };
    hooks.onWorksAgain = [&] { ++worksAgain; };
    StateSaver saver(dir.path(), std::move(hooks));
    StationState state;
    // Ten quick saves, of which only the newest has to be on disk after the flush. Whether the
    // earlier ones were written is not checked.
    for (int p = 1; p <= 10; ++p) {
      state.valves[0].position = p;
      saver.save(state);
    }
    saver.flush();
    EXPECT_EQ(loadStationState(dir.path()).state.valves[0].position, 10);

    ::unlink(dir.file("tavelor-state.json").c_str());
    ::mkdir(dir.file("tavelor-state.json").c_str(), 0700); // refused with 5 from now on
    saver.save(state);
    // Each failing save gets its own flush, so two separate attempts fail; one flush at the end
    // might have covered both with a single attempt.
    saver.flush();
    saver.save(state);
    saver.flush();
    ::rmdir(dir.file("tavelor-state.json").c_str());
    state.volumeMl = 2.5;
    saver.save(state); // the last one is saved at the end
  }
  // Read only after the saver is destroyed, so no hook can still be changing the counters.
  EXPECT_EQ(worksAgain, 1) << "told once the failing saves are over";
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].error, 5);
  EXPECT_EQ(loadStationState(dir.path()).state.volumeMl, 2.5);
}

} // namespace
} // namespace tavelor
