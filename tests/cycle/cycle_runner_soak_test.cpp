// Millions of cycle ticks of the controller on the manual clock, through cycles of every
// shape, with the card's rules checked on every access and the due entries checked against a
// model of the runner.
//
// The tick count is TAVELOR_SOAK_TICKS when set; otherwise 10 million in an optimised build
// and 300 000 in a debug or sanitizer build, where each tick costs many times more.
#include "cycle/controller.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "helpers/checking_port.h"
#include "helpers/recording_view.h"
#include "helpers/temp_dir.h"
#include "model/ids.h"
#include "model/number_text.h"

namespace tavelor {
namespace {

constexpr std::uint16_t kBase = 0x23A;
constexpr std::uint16_t kControl = kBase + 1;

std::uint64_t soakTicks() {
  if (const char *text = std::getenv("TAVELOR_SOAK_TICKS"))
    return std::strtoull(text, nullptr, 10);
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
  return 10'000'000;
#else
  return 300'000;
#endif
}

struct Shape {
  const char *name;
  const char *cycle, *valve1, *valve2, *pump, *speed;
  OutputMode mode = kModeVoltage;
  Direction direction = kLeft;
};

// Every list text stays within the 100 characters of its field.
const Shape kShapes[] = {
    {"default method", "2", "0.1", "0.1", "", "1.5"},
    {"cycle shorter than a tick", "0.0005", "0.0001", "0.0002,0.0003", "0.0004", "4,2"},
    {"21-entry lists", "2.5",
     "0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8,0.9,1,1.1,1.2,1.3,1.4,1.5,1.6,1.7,1.8,1.9,2,2.1",
     "0.001,0.002,0.003,0.004,0.005,0.006,0.007,0.008,0.009,0.01,0.011,0.012,0.013,0.014,0.2,"
     "0.21",
     "0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8,0.9,1,1.1,1.2,1.3,1.4,1.5,1.6,1.7,1.8,1.9,2,2.1",
     "1,2,3,4,5,6,1,2,3,4,5,6,1,2,3,4,5,6,1,2,3", kModePumpSpeed, kRight},
    {"negative and zero entries", "1", "-1,0.5", "0,0.1,0.2", "-0.5,0.5", "-1,2,99"},
    {"zeros in the middle", "0.5", "0.1,0,0,0.3", "0.1,0,0.2", "0.2,0,0,0.4", "1,,3,abc,5",
     kModeVolume},
    {"every tick due", "0.2", "0.0001,0.0002,0.0003,0.0004,0.0005", "0.001,0.002", "0.0001",
     "6,0.0006"},
    {"rejected cycle length keeps the last", "-3", "0.05", "", ",0.1", "2.5"},
};

MethodRecord methodFor(const Shape &shape) {
  MethodRecord m{};
  m.direction.set(shape.direction);
  m.outputMode.set(shape.mode);
  m.cycleText.assign(shape.cycle);
  m.valve1Text.assign(shape.valve1);
  m.valve2Text.assign(shape.valve2);
  m.pumpText.assign(shape.pump);
  m.speedText.assign(shape.speed);
  return m;
}

// The runner as the model sees it: its own indexes and cycle start, the lists as doubles.
struct RunnerModel {
  std::array<double, kEventListSize> valve1{}, valve2{}, pump{};
  double cycleMinutes = 0;
  int valve1Index = 0, valve2Index = 0, speedIndex = 0;
  std::uint32_t cycleStart = 0;
  std::uint64_t valve1Due = 0, valve2Due = 0;

  void takeLists(const Schedule &s) {
    for (std::size_t i = 0; i < kEventListSize; ++i) {
      valve1[i] = s.valve1Times[i].toDouble();
      valve2[i] = s.valve2Times[i].toDouble();
      pump[i] = s.pumpTimes[i].toDouble();
    }
    cycleMinutes = s.cycleMinutes.toDouble();
  }
  static bool advance(const std::array<double, kEventListSize> &list, int &index, double t) {
    const double entry = index < static_cast<int>(kEventListSize) ? list[index] : 0.0;
    if (entry > 0 && entry <= t) {
      ++index;
      return true;
    }
    return false;
  }
};

TEST(CycleRunnerSoak, EveryShapeKeepsTheCardRulesAndStepsEachDueEntryOnce) {
  for (const Shape &shape : kShapes)
    for (const char *text : {shape.valve1, shape.valve2, shape.pump, shape.speed})
      ASSERT_LE(std::string_view(text).size(), MethodText::kMaxLength) << shape.name;
  const std::uint64_t total = soakTicks();
  std::printf("soak: %llu ticks\n", static_cast<unsigned long long>(total));

  testing::CheckingPort port(kBase);
  const testing::CardRules &rules = port.rules();
  InterfaceCard card{port, kBase};
  // Close to the end of the 32-bit tick count, so that it wraps during the first cycle.
  ManualTickClock clock(0xFFFFFFFFu - 40 * kCycleTimerMs);
  testing::TempDir dir("tavelor-soak");
  testing::RecordingView view;
  view.recording = false;
  Controller controller({card, clock, dir.path()});
  controller.setView(&view);
  controller.setCycleTimer(&view);
  controller.setChartRect(chartRectForScreen(1920, 1080));
  ASSERT_TRUE(controller.loadConfiguration().result.ok());
  controller.setUp();
  view.calibrationTexts.push_back(std::pair<std::string, std::string>{"20", "1.5"});
  controller.calibration();
  const Schedule &schedule = controller.schedule();
  const DeviceSettings &live = controller.records().liveSettings;

  // The next method comes as typing into the fields does; its direction and mode from the
  // menu.  A new output mode refreshes the controls, which sets the rotation radios again:
  // that takes the run indexes back to 0 (true).
  MethodRecord method{};
  auto takeMethod = [&](const Shape &shape) {
    method = methodFor(shape);
    controller.menuCommand(shape.direction);
    const bool newMode = controller.records().workingMethod.outputMode.get() != shape.mode;
    if (newMode)
      controller.menuCommand(shape.mode);
    const std::pair<int, const char *> fields[] = {{id::kCycleEdit, shape.cycle},
                                                   {id::kValve1Edit, shape.valve1},
                                                   {id::kValve2Edit, shape.valve2},
                                                   {id::kPumpEdit, shape.pump},
                                                   {id::kSpeedEdit, shape.speed}};
    for (const auto &[field, text] : fields)
      controller.fieldNotified(field, text, true);
    return newMode;
  };
  takeMethod(kShapes[0]);
  controller.startCycle();

  RunnerModel model;
  model.cycleStart = controller.cycleStartTick();
  model.takeLists(schedule);

  std::mt19937 random(20240611);
  std::uniform_int_distribution<std::uint32_t> jitter(45, 66);
  std::uniform_int_distribution<int> rare(0, 999);
  std::uint64_t pulses1 = 0, pulses2 = 0, restarts = 0, mismatches = 0;
  std::string firstMismatch;
  auto mismatch = [&](std::uint64_t tick, const std::string &what) {
    if (mismatches++ == 0)
      firstMismatch = "tick " + std::to_string(tick) + " (" + method.cycleText.str() + "/" +
                      method.valve1Text.str() + "): " + what;
  };

  // Each shape runs for a stretch of ticks; the next method comes in the middle of a cycle,
  // as typing into a schedule field does, without touching the cycle start.
  // Every thousand ticks the run changes between the cycle and rotating by hand, as the
  // Rotating start command and Run make it while the timer runs.
  const std::size_t shapes = std::size(kShapes);
  const std::uint64_t stretch = std::max<std::uint64_t>(total / (3 * shapes), 1);
  std::uint64_t pulsesBefore = rules.pulses();
  for (std::uint64_t tick = 0; tick < total; ++tick) {
    if (tick % stretch == 0 && tick > 0) {
      if (takeMethod(kShapes[(tick / stretch) % shapes]))
        model.valve1Index = model.valve2Index = model.speedIndex = 0;
      model.takeLists(schedule);
    }
    if (tick % 1000 == 0 && tick > 0) {
      if ((tick / 1000) % 2) {
        controller.menuCommand(id::kRotatingStart);
      } else {
        controller.startCycle();
        model.cycleStart = controller.cycleStartTick();
      }
      model.valve1Index = model.valve2Index = model.speedIndex = 0;
    }
    // Mostly about 55 ms; now and then a late tick of up to a few seconds.
    clock.advance(rare(random) == 0 ? jitter(random) * 50 : jitter(random));

    pulsesBefore = rules.pulses();
    const CycleTickStep step = controller.onCycleTick();

    const double expectedT = static_cast<std::int32_t>(clock.now() - model.cycleStart) / 60000.0;
    const double t = step.t.toDouble();
    if (t < expectedT - 1e-9 || t > expectedT + 1e-9)
      mismatch(tick, "elapsed time " + std::to_string(t));
    RunnerModel::advance(model.pump, model.speedIndex, t);
    const bool due1 = RunnerModel::advance(model.valve1, model.valve1Index, t);
    const bool due2 = RunnerModel::advance(model.valve2, model.valve2Index, t);
    model.valve1Due += due1;
    model.valve2Due += due2;

    if (!rules.idle() || rules.pulses() != pulsesBefore + 1)
      mismatch(tick, "tick left its card sequence unfinished");
    const bool pulsed1 = (rules.raised() & latch::kValve1) != 0;
    const bool pulsed2 = (rules.raised() & latch::kValve2) != 0;
    pulses1 += pulsed1;
    pulses2 += pulsed2;
    if (pulsed1 != due1 || pulsed2 != due2 || step.due.valve1 != due1 || step.due.valve2 != due2)
      mismatch(tick, "valve pulses differ from the due entries");
    // The speed written is the one at the model's index, and 0 behind entry 20.
    const Real6 speed = model.speedIndex < static_cast<int>(kEventListSize)
                            ? schedule.speeds[static_cast<std::size_t>(model.speedIndex)]
                            : Real6();
    if (rules.dac() != dacCount(speed, method.outputMode.get(), live))
      mismatch(tick, "DAC count is not the speed in force");
    if (controller.controlLatch() & 0xFC)
      mismatch(tick, "latch keeps a valve bit or a bit above 3 after the tick");
    const bool ended = t >= model.cycleMinutes;
    if (step.restarted != ended)
      mismatch(tick, "restart decision");
    if (ended) {
      model.cycleStart = clock.now();
      model.valve1Index = model.valve2Index = model.speedIndex = 0;
      ++restarts;
    }
    if (schedule.speedIndex != model.speedIndex || schedule.valve1Index != model.valve1Index ||
        schedule.valve2Index != model.valve2Index)
      mismatch(tick, "run indexes differ");

    if (controller.cycleStartTick() != model.cycleStart)
      mismatch(tick, "cycle start");
    if (mismatches > 20)
      break;
  }

  EXPECT_EQ(rules.faults(), 0u) << rules.firstFault();
  EXPECT_EQ(mismatches, 0u) << firstMismatch;
  EXPECT_EQ(pulses1, model.valve1Due);
  EXPECT_EQ(pulses2, model.valve2Due);
  // The run went through cycles and steps of both valves, not just through idle ticks.
  EXPECT_GT(restarts, total / 1000);
  EXPECT_GT(pulses1, total / 100);
  EXPECT_GT(pulses2, total / 100);
  std::printf("soak: %llu restarts, %llu + %llu valve steps\n",
              static_cast<unsigned long long>(restarts), static_cast<unsigned long long>(pulses1),
              static_cast<unsigned long long>(pulses2));
}

void writeTick(PortIo &io, std::uint16_t dac, std::uint8_t latchByte, int reads,
               std::uint8_t raised, std::uint8_t dropped) {
  io.outWord(kBase, dac);
  io.outByte(kControl, latchByte);
  io.outByte(kControl, raised);
  for (int i = 0; i < reads; ++i)
    io.inByte(kControl);
  io.outByte(kControl, dropped);
}

// The checking card itself must notice what it is there to notice.
TEST(CycleRunnerSoak, TheCheckingCardFlagsBrokenSequences) {
  struct Case {
    const char *name;
    std::uint16_t dac;
    std::uint8_t latchByte;
    int reads;
    std::uint8_t raised, dropped;
    bool sound;
  };
  const Case cases[] = {
      {"a sound tick", 4095, 0x03, 1001, 0x0F, 0x03, true},
      {"1000 reads", 1, 0x03, 1000, 0x07, 0x03, false},
      {"1002 reads", 1, 0x03, 1002, 0x07, 0x03, false},
      {"valve bit kept after the pulse", 1, 0x03, 1001, 0x07, 0x07, false},
      {"bit 4 set", 1, 0x13, 1001, 0x13, 0x13, false},
      {"DAC above 4095", 4096, 0x03, 1001, 0x03, 0x03, false},
      {"valve bit in the output write", 1, 0x0B, 1001, 0x0B, 0x03, false},
      {"pulse changes the pump bits", 1, 0x03, 1001, 0x05, 0x01, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    testing::CheckingPort port(kBase);
    writeTick(port, c.dac, c.latchByte, c.reads, c.raised, c.dropped);
    EXPECT_EQ(port.rules().faults() == 0, c.sound) << port.rules().firstFault();
  }
  testing::CheckingPort stray(kBase);
  stray.inByte(kControl); // a read of the control port outside any pulse
  EXPECT_GT(stray.rules().faults(), 0u);

  // The port above FFFF is 0, as the card's 16-bit count has it.
  testing::CardRules top(0xFFFF);
  top.outWord(0xFFFF, 1);
  top.outByte(0x0000, 0x03);
  EXPECT_EQ(top.faults(), 0u) << top.firstFault();
}

} // namespace
} // namespace tavelor
