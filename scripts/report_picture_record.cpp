// Writes the record that the README's picture of a run report is made from: the "Rinse and
// load" method in volumes per minute, run for three cycles through the controller on the
// simulated card and the manual clock, with a valve stepped by hand in the second cycle, and
// stopped early in the fourth.
// Usage: report_picture_record OUTPUT.jsonl
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "cycle/controller.h"
#include "model/ids.h"
#include "model/number_text.h"
#include "sim/simulated_card.h"
#include "station/station.h"

int main(int argc, char **argv) {
  using namespace tavelor;
  if (argc != 2) {
    std::fprintf(stderr, "usage: report_picture_record OUTPUT.jsonl\n");
    return 2;
  }
  char pattern[] = "/tmp/tavelor-report-picture-XXXXXX";
  const char *made = ::mkdtemp(pattern);
  if (made == nullptr)
    return 1;
  const std::string folder = made;
  ControllerRecords stored{};
  buildDefaults(stored);
  MethodRecord &method = stored.workingMethod;
  method.cycleText.assign("10");
  method.valve1Text.assign("1,4,7");
  method.valve2Text.assign("2.5,6");
  method.pumpText.assign("2,5,8");
  method.speedText.assign("3.6,8.4,6,9.6");
  method.outputMode.set(kModeVolume);
  method.description.assign("Column 2: rinse, load the sample, elute");
  stored.image.table.names[0].assign("Rinse and load");
  stored.liveSettings.volumeFactor = textToReal("2.4").value;
  bool ok = saveConfig(folder, stored).ok();
  std::ofstream(folder + "/tavelor-state.json")
      << R"({"valves": [{"positions": 10, "position": 4}, {"positions": 6, "position": 2}],)"
      << R"( "volume_ml": 182.4})" << '\n';

  std::string record;
  {
    SimulatedCard simulated(kDefaultPort);
    InterfaceCard card{simulated, kDefaultPort};
    ManualTickClock clock(0);
    Controller controller({card, clock, folder});
    controller.setChartRect(chartRectForScreen(1920, 1080));
    const LoadOutcome loaded = controller.loadConfiguration();
    const auto wallStart =
        std::chrono::system_clock::time_point{std::chrono::milliseconds(1798050682123LL)};
    Station station(controller,
                    {"tavelor-sim", "0.1.0", "simulated", {}, nullptr, [&] {
                       return RecordStamp{wallStart + std::chrono::milliseconds(clock.now()),
                                          static_cast<double>(clock.now()) + 0.417};
                     }});
    station.recordStart(loaded);
    controller.setUp();
    clock.advance(40000);
    controller.startCycle();
    bool stepped = false;
    while (controller.cycleNumber() < 4 || clock.now() - controller.cycleStartTick() < 60000) {
      clock.advance(kCycleTimerMs);
      controller.onCycleTick();
      if (!stepped && controller.cycleNumber() == 2 &&
          clock.now() - controller.cycleStartTick() > 8.5 * 60000) {
        controller.menuCommand(id::kValve2Next);
        stepped = true;
      }
    }
    controller.stopCycle();
    station.record().flush();
    record = station.record().path();
    std::error_code failed;
    std::filesystem::copy_file(record, argv[1], std::filesystem::copy_options::overwrite_existing,
                               failed);
    ok = ok && !failed;
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  if (!ok) {
    std::fprintf(stderr, "report_picture_record: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
