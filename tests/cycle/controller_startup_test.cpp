// Start-up of the bare controller: the records from the file or the defaults, the set-up's
// card writes and view calls in their order, and the probe.
#include "controller_fixture.h"

#include "helpers/stored_table.h"
#include "model/number_text.h"

namespace tavelor::testing {
namespace {

using ControllerStartupTest = ControllerTest;

// The set-up's view calls for the default method on a stopped pump, before any probe result.
const Calls kDefaultSetUpCalls = {
    // The entry of the one method, cleared, then checked as current.
    "label 419 &0 - Standard", "mark 419 0", "mark 419 1",
    // Left direction: Right cleared, then Left set; each runs the direction action.
    "radio 207 0", "mark 206 0", "mark 206 1", "radio 206 1", "mark 206 0", "mark 206 1",
    // Stopped: Rotating start cleared (nothing checked yet), then Rotating stop set.
    "radio 204 0", "radio 205 1", "mark 204 0", "mark 205 1", "timer stop", "status", "erase",
    // The fields in their binding order; the pump field is empty.
    "field 962 2", "field 963 0.1", "field 964 0.1", "field 966", "field 965 1.5",
    "field 967 Standard",
    // The output mode and direction marks.
    "mark 301 0", "mark 302 0", "mark 303 0", "mark 301 1", "mark 206 0", "mark 207 0",
    "mark 206 1"};

TEST_F(ControllerStartupTest, SetUpWritesTheCardFourPlusOneTimesThenProbesIt) {
  start();
  // Four radio actions before the schedule has a speed, the schedule's own write, the probe.
  EXPECT_EQ(takeLog(), Accesses().repeat(4, 0, 0x01).outputs(kDac15, 0x01).probe(0x1C).entries);
  EXPECT_EQ(view.take(), kDefaultSetUpCalls);
  EXPECT_EQ(ctl().runState(), kStopped);
  EXPECT_EQ(ctl().controlLatch(), 0x01);
  for (int checked : {id::kRotatingStop, id::kLeftDirection})
    EXPECT_TRUE(ctl().radioChecked(checked)) << checked;
  for (int clear : {id::kRotatingStart, id::kRightDirection})
    EXPECT_FALSE(ctl().radioChecked(clear)) << clear;
  for (int mark : {id::kRotatingStop, id::kLeftDirection, id::kOutputVoltage, 419})
    EXPECT_TRUE(ctl().menuChecked(mark)) << mark;
  for (int mark : {id::kRotatingStart, id::kRightDirection, id::kPumpSpeed, id::kVolumePerMinute})
    EXPECT_FALSE(ctl().menuChecked(mark)) << mark;
  EXPECT_EQ(ctl().schedule().cycleMinutes, Real6::fromInt(2));
  EXPECT_EQ(ctl().schedule().pixelsPerMinute, Real6::fromInt(375)); // 750 pixels in 2 minutes
}

TEST_F(ControllerStartupTest, WithoutACardTheWarningComesLastAndTheCardIsWrittenAsIfThere) {
  start(std::nullopt);
  EXPECT_EQ(takeLog(), Accesses().repeat(4, 0, 0x01).outputs(kDac15, 0x01).probe(0xFF).entries);
  Calls expected = kDefaultSetUpCalls;
  expected.push_back("warning Interface XLD-48 error");
  EXPECT_EQ(view.take(), expected);
  ctl().menuCommand(id::kValve1Next);
  EXPECT_EQ(takeLog(), Accesses().pulse(0x05, 0x01).entries);
}

// Three methods stored with the middle one current, on the right, at another port.
void writeThreeMethods(const std::string &folder, std::uint16_t port) {
  ControllerRecords records = tableOf({"Rinse", "Load", "Elute"}, 1);
  MethodRecord &load = records.image.table.methods[1];
  load.direction.set(kRight);
  load.speedText.assign("2");
  load.cycleText.assign("4");
  records.liveSettings.port.set(port);
  ASSERT_TRUE(writeTable(folder, records).ok());
}

TEST_F(ControllerStartupTest, AStoredTableBuildsItsEntriesAndTheCardIsUsedAtTheStoredPort) {
  writeThreeMethods(dir.path(), 0x242);
  start(0x242);
  // Right and stopped: no bit of the latch is set; 2 V is 1638 counts.
  EXPECT_EQ(takeLog(), Accesses{0x242}.repeat(4, 0, 0x00).outputs(1638, 0x00).probe(0x1C).entries);
  const Calls calls = view.take();
  EXPECT_EQ(callsOf(calls, {"insert", "label", "mark 41"}),
            (Calls{"insert 418 419  ", "insert 417 418  ", "label 419 &2 - Rinse", "mark 419 0",
                   "label 418 &1 - Load", "mark 418 0", "label 417 &0 - Elute", "mark 417 0",
                   "mark 418 1"}));
  EXPECT_EQ(callsOf(calls, {"field 962", "mark 206", "mark 207"}),
            (Calls{"mark 207 0", "mark 207 1", "mark 207 0", "mark 207 1", "field 962 4",
                   "mark 206 0", "mark 207 0", "mark 207 1"}));
  EXPECT_EQ(card->portAddress(), 0x242);
  EXPECT_EQ(ctl().records().liveSettings.port.get(), 0x242);
  EXPECT_EQ(working().speedText.view(), "2");
  EXPECT_EQ(ctl().schedule().pixelsPerMinute, textToReal("187.5").value);
}

TEST_F(ControllerStartupTest, AStoredPortWithoutACardThereGivesTheWarning) {
  writeThreeMethods(dir.path(), 0x300);
  start(kBase);
  const std::vector<AccessEntry> log = takeLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), (AccessEntry{AccessKind::kOutWord, 0x300, 0, 1}));
  EXPECT_EQ(log.back(), (AccessEntry{AccessKind::kInByte, 0x300, 0xFF, 1}));
  EXPECT_EQ(view.take().back(), "warning Interface XLD-48 error");
}

TEST_F(ControllerStartupTest, WithoutAFileTheDefaultsAreBuiltAndTheAddressIsLeftAlone) {
  simulated = std::make_unique<SimulatedCard>(0x282);
  card = std::make_unique<InterfaceCard>(*simulated, 0x282);
  controller = std::make_unique<Controller>(Controller::Environment{*card, clock, dir.path()});
  const LoadOutcome loaded = ctl().loadConfiguration();
  EXPECT_TRUE(loaded.result.ok());
  EXPECT_FALSE(loaded.found);
  EXPECT_EQ(card->portAddress(), 0x282);
  EXPECT_EQ(table().names[0].view(), "Standard");
  // Without a view nothing is shown, and nothing breaks.
  ctl().setUp();
  EXPECT_EQ(takeLog().back(), (AccessEntry{AccessKind::kInByte, 0x282, 0x1C, 1}));
}

} // namespace
} // namespace tavelor::testing
