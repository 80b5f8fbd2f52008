// Draws the README's picture of the station window: the "Rinse and load" method run for a few
// cycles through the controller on the simulated card and the manual clock, recorded as the
// program records it.
// Usage: station_window_picture OUTPUT.png   (offscreen, no display needed)
#include <QApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "cycle/controller.h"
#include "model/ids.h"
#include "model/number_text.h"
#include "sim/simulated_card.h"
#include "station/station.h"
#include "ui/station_window.h"

int main(int argc, char **argv) {
  using namespace tavelor;
  if (argc != 2) {
    std::fprintf(stderr, "usage: station_window_picture OUTPUT.png\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  // A station folder of its own: the method and its calibration, the valves where the last
  // run left them.
  char pattern[] = "/tmp/tavelor-picture-XXXXXX";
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
  method.speedText.assign("1.5,3.5,2.5,4");
  stored.image.table.names[0].assign("Rinse and load");
  stored.liveSettings.volumeFactor = textToReal("2.4").value;
  if (!saveConfig(folder, stored).ok())
    return 1;
  std::ofstream(folder + "/tavelor-state.json")
      << R"({"valves": [{"positions": 10, "position": 4}, {"positions": 6, "position": 2}],)"
      << R"( "volume_ml": 182.4})" << '\n';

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
  controller.startCycle();
  while (controller.cycleNumber() < 3 || clock.now() - controller.cycleStartTick() < 4.6 * 60000) {
    clock.advance(kCycleTimerMs);
    controller.onCycleTick();
  }

  StationSnapshot snapshot;
  station.fillSnapshot(snapshot);
  snapshot.recordPath = "/home/lab/Tavelor/records/20261223T183122Z.jsonl";
  QWidget owner;
  StationWindow window([&](StationSnapshot &s) { s = snapshot; }, &owner);
  window.resize(window.sizeHint().width() + 260, window.sizeHint().height() + 60);
  window.show();
  QApplication::processEvents();
  const bool saved = window.grab().toImage().save(QString::fromLocal8Bit(argv[1]));
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  if (!saved) {
    std::fprintf(stderr, "station_window_picture: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
