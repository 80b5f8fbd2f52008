/*
 * Takes one configuration file through a whole start-up without a window and aborts at the first
 * rule that does not hold. The file must already be in the start-up directory; it is loaded once
 * to learn its port address, then the same session is played for two screen sizes, each with a
 * fresh port, clock, view and controller, so only the file carries over. Inside a session the
 * order counts: load, set-up, chart, Run with its ticks, then the hand controls, each working on
 * the state the last one left.
 */
#include "startup_sequence.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "cycle/chart_geometry.h"
#include "cycle/controller.h"
#include "helpers/checking_port.h"
#include "helpers/recording_view.h"
#include "model/config_image_io.h"
#include "model/ids.h"
#include "model/method_table.h"
#include "model/tick_clock.h"

namespace tavelor::fuzz {

namespace {

void require(bool ok, const char *what) {
  if (!ok) {
    std::fprintf(stderr, "start-up rule broken: %s\n", what);
    std::abort();
  }
}

void requireCardRules(const testing::CheckingPort &io) {
  if (io.rules().faults() != 0) {
    std::fprintf(stderr, "card rule broken: %s\n", io.rules().firstFault().c_str());
    std::abort();
  }
}

// The two screens the chart is laid out for: a full-HD one and the smallest usable one.
constexpr int kScreens[][2] = {{1920, 1080}, {640, 480}};

void runOnScreen(const std::string &dir, std::uint16_t portAddress, int width, int height) {
  testing::CheckingPort io(portAddress);
  // The card starts at the default address while the port is built with the file's; loading has to
  // move the card there, which the address check below confirms.
  InterfaceCard card{io, kDefaultPort};
  ManualTickClock clock(0xFFFFFFF0u); // the tick count wraps between the two ticks
  testing::RecordingView view;
  Controller controller({card, clock, dir});
  controller.setView(&view);
  const ChartRect rect = chartRectForScreen(width, height);
  controller.setChartRect(rect);
  require(controller.loadConfiguration().result.ok(), "the file loads again");
  require(card.portAddress() == portAddress, "the stored port address");

  const MethodTable &table = controller.records().image.table;
  require(table.lastIndex <= 9 && table.currentIndex <= table.lastIndex, "indexes in range");
  for (int slot = 0; slot <= table.lastIndex; ++slot) {
    const std::string label = methodLabel(table, slot);
    require(!label.empty() && label.size() <= 1 + 1 + 3 + MethodName::kMaxLength,
            "menu label length");
  }

  // Set-up: the control refresh's and the schedule's card writes, then the probe.
  controller.setUp();
  requireCardRules(io);
  require(view.of("warning").empty(), "the card's own address answers the probe");
  const Schedule &schedule = controller.schedule();
  require(schedule.cycleMinutes > Real6(), "cycle length above 0");
  require(!(schedule.pumpTimes[0] == Real6()), "first pump time set");

  // The chart: nothing is drawn above its top, whatever the columns (the painter clips them).
  const ControllerRecords &records = controller.records();
  const ChartPlot plot =
      plotSchedule(rect, schedule, records.workingMethod.outputMode.get(), records.liveSettings);
  require(plot.count <= kMaxChartLines, "chart line count");
  for (const ChartLine &line : plot)
    require(line.y0 >= rect.top && line.y1 >= rect.top, "chart row above the chart");

  // Run, one tick 55 ms later, one long after (a stalled timer).
  controller.startCycle();
  for (std::uint32_t advance : {55u, 3'600'000u}) {
    // The clock starts 16 below the 32-bit wrap, so the 55 ms step ends at 39 and the hour-long
    // one at 3600039; elapsed time comes out right only as an unsigned difference.
    clock.advance(advance);
    controller.onCycleTick();
    requireCardRules(io);
    // 0xFC leaves bits 0 and 1 free: the valve bits 2 and 3 may be up only during a pulse, and
    // bits 4 to 7 must stay clear.
    require(io.rules().idle() && (controller.controlLatch() & 0xFC) == 0, "latch after the tick");
    require(controller.lastTimeText().size() <= 20, "elapsed time text");
    require(schedule.speedIndex >= 0 && schedule.speedIndex <= 21 && schedule.valve1Index >= 0 &&
                schedule.valve1Index <= 21 && schedule.valve2Index >= 0 &&
                schedule.valve2Index <= 21,
            "run indexes within their lists");
  }

  // By hand: next speed around the list, fast rotation at full output, both valves.
  controller.menuCommand(id::kRotatingStart);
  // 23 presses outnumber the 21 indexes 0 to 20, so the speed has to come round to the start of
  // its list; 21, allowed after a tick, is refused here.
  for (int i = 0; i < 23; ++i) {
    controller.nextSpeed();
    require(schedule.speedIndex >= 0 && schedule.speedIndex <= 20, "speed index by hand");
  }
  controller.fastRotation();
  controller.stepValves(true, true);
  requireCardRules(io);
  require(io.rules().idle() && (controller.controlLatch() & 0xFC) == 0,
          "latch after the valve steps");
}

} // namespace

const std::string &fuzzDirectory() {
  // Made on the first call and kept for the whole process; mkdtemp writes the unique ending over
  // the X's in the string's own buffer, so `pattern` must be writable.
  static const std::string dir = [] {
    std::string pattern = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    pattern += "/tavelor-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data()))
      std::abort();
    return pattern;
  }();
  return dir;
}

void writeStartupFile(const std::string &startupDirectory, const ConfigImage &image) {
  require(writeConfigImage(configPath(startupDirectory), imageBytes(image)).ok(),
          "the start-up file is written");
}

void runStartup(const std::string &startupDirectory) {
  ControllerRecords records{};
  std::uint16_t portAddress = kDefaultPort;
  require(loadConfig(startupDirectory, records, portAddress).result.ok(), "the file loads");
  for (const auto &screen : kScreens)
    runOnScreen(startupDirectory, portAddress, screen[0], screen[1]);
}

} // namespace tavelor::fuzz
