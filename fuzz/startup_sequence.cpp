#include "startup_sequence.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "card/interface_card.h"
#include "cycle/chart_geometry.h"
#include "cycle/cycle_runner_step.h"
#include "cycle/schedule.h"
#include "cycle/tick_clock.h"
#include "model/method_table.h"
#include "model/number_text.h"
#include "strict_card.h"

namespace tavelor::fuzz {
namespace {

void require(bool ok, const char *what) {
  if (!ok) {
    std::fprintf(stderr, "start-up rule broken: %s\n", what);
    std::abort();
  }
}

// The two screens the chart is laid out for: a full-HD one and the smallest usable one.
constexpr int kScreens[][2] = {{1920, 1080}, {640, 480}};

void runOnScreen(ControllerRecords &records, std::uint16_t portAddress, int width, int height) {
  StrictCard io(portAddress);
  InterfaceCard card{io, portAddress};
  const ChartRect rect = chartRectForScreen(width, height);
  const auto chartWidth = static_cast<std::int16_t>(rect.right - rect.left);

  Schedule schedule;
  RunState runState = kStopped;
  std::uint8_t latchByte = 0;
  const MethodRecord &method = records.workingMethod;
  const DeviceSettings &live = records.liveSettings;
  auto write = [&](Real6 speed) {
    applyOutputs(card, latchByte, runState, method.direction.get(), speed,
                 method.outputMode.get(), live);
  };

  // The control refresh's four radio actions, then the schedule's own write, then the probe.
  for (int i = 0; i < 4; ++i)
    write(schedule.currentSpeed());
  deriveSchedule(schedule, method, chartWidth);
  require(schedule.cycleMinutes > Real6(), "cycle length above 0");
  require(!(schedule.pumpTimes[0] == Real6()), "first pump time set");
  write(schedule.currentSpeed());
  require(probeInterface(io, portAddress), "probe of the card's own address");

  // The chart: nothing is drawn above its top, whatever the columns (the painter clips them).
  const ChartPlot plot = plotSchedule(rect, schedule, method.outputMode.get(), live);
  require(plot.count <= kMaxChartLines, "chart line count");
  for (const ChartLine &line : plot)
    require(line.y0 >= rect.top && line.y1 >= rect.top, "chart row above the chart");

  // Run, one tick 55 ms later, one long after (a stalled timer), each through the runner.
  ManualTickClock clock(0xFFFFFFF0u); // the tick count wraps between the two ticks
  std::uint32_t cycleStartTick = clock.now();
  runState = kRotatingByHand;
  schedule.speedIndex = schedule.valve1Index = schedule.valve2Index = 0;
  write(schedule.currentSpeed());
  runState = kCycleRunning;
  for (std::uint32_t advance : {55u, 3'600'000u}) {
    clock.advance(advance);
    CycleRunner runner{card,      clock,    schedule, cycleStartTick, latchByte,
                       runState,  method,   live,     rect.left};
    const CycleTickStep step = runCycleTick(runner);
    require(io.idle() && (latchByte & 0xFC) == 0, "latch after the tick");
    require(realToText(step.t, 2).size() <= 20, "elapsed time text");
    require(schedule.speedIndex >= 0 && schedule.speedIndex <= 21 &&
                schedule.valve1Index >= 0 && schedule.valve1Index <= 21 &&
                schedule.valve2Index >= 0 && schedule.valve2Index <= 21,
            "run indexes within their lists");
  }

  // By hand: next speed around the list, fast rotation at full output, both valves.
  runState = kRotatingByHand;
  for (int i = 0; i < 23; ++i) {
    advanceSpeedByHand(schedule);
    require(schedule.speedIndex >= 0 && schedule.speedIndex <= 20, "speed index by hand");
    write(schedule.currentSpeed());
  }
  applyOutputs(card, latchByte, runState, method.direction.get(), Real6::fromInt(5),
               kModeVoltage, live);
  pulseValves(card, latchByte, true, true);
  require(io.idle() && (latchByte & 0xFC) == 0, "latch after the valve steps");
}

} // namespace

void runStartup(ControllerRecords &records, std::uint16_t portAddress) {
  const MethodTable &table = records.image.table;
  require(table.lastIndex <= 9 && table.currentIndex <= table.lastIndex, "indexes in range");
  for (int slot = 0; slot <= table.lastIndex; ++slot) {
    const std::string label = methodLabel(table, slot);
    require(!label.empty() && label.size() <= 1 + 1 + 3 + MethodName::kMaxLength,
            "menu label length");
  }
  records.workingMethod = table.methods[table.currentIndex];
  for (const auto &screen : kScreens)
    runOnScreen(records, portAddress, screen[0], screen[1]);
}

} // namespace tavelor::fuzz
