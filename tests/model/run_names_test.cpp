// One spelling for each name, read back to its value; the older long names still read.
#include <gtest/gtest.h>

#include "model/run_names.h"

namespace tavelor {
namespace {

TEST(RunNames, EachNameReadsBackAndTheOlderNamesStillRead) {
  const struct {
    OutputMode mode;
    const char *name, *old;
  } modes[] = {{kModeVoltage, "voltage", "output_voltage"},
               {kModePumpSpeed, "speed", "pump_speed"},
               {kModeVolume, "volume", "volume_per_minute"}};
  for (const auto &m : modes) {
    EXPECT_EQ(outputModeName(m.mode), m.name);
    EXPECT_EQ(outputModeNamed(m.name), m.mode);
    EXPECT_EQ(outputModeNamed(m.old), m.mode);
  }
  for (const char *wrong : {"", "Voltage", "304", "pump"})
    EXPECT_EQ(outputModeNamed(wrong), std::nullopt) << wrong;
  // A value no menu sets is told as itself, not as one of the three.
  EXPECT_EQ(outputModeName(static_cast<OutputMode>(304)), "304");
  EXPECT_EQ(directionName(static_cast<Direction>(5)), "5");
  EXPECT_EQ(directionNamed(directionName(kLeft)), kLeft);
  EXPECT_EQ(directionNamed(directionName(kRight)), kRight);
  EXPECT_EQ(runStateName(kCycleRunning), "running");
  EXPECT_EQ(runStateName(kRotatingByHand), "rotating");
  EXPECT_EQ(runStateName(kStopped), "stopped");

  for (const MethodTextKey &k : kMethodTextKeys) {
    EXPECT_EQ(methodTextKey(k.editId), k.key);
    EXPECT_EQ(methodTextNamed(k.key), &k);
    EXPECT_EQ(methodTextNamed(k.oldKey), &k);
  }
  EXPECT_EQ(methodTextNamed("Text"), nullptr);
  EXPECT_EQ(methodTextKey(id::kCurrentTimeText), "other");

  for (std::size_t i = 0; i < kEventKindCount; ++i) {
    const auto kind = static_cast<EventKind>(i);
    EXPECT_EQ(eventKindNamed(eventKindName(kind)), kind) << i;
  }
  for (std::size_t i = 0; i < kRecordFieldCount; ++i) {
    const auto field = static_cast<RecordField>(i);
    EXPECT_EQ(recordFieldNamed(recordFieldName(field)), field) << i;
  }
  EXPECT_EQ(eventKindNamed("queued"), std::nullopt);
}

} // namespace
} // namespace tavelor
