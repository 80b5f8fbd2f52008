#pragma once
// The station the README's pictures are made from: the "Rinse and load" method and its
// calibration in a folder of its own, the valves where the last run left them, and the
// controller with its station on the simulated card and a manual clock, recorded as the
// program records it.
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "cycle/controller.h"
#include "model/number_text.h"
#include "sim/simulated_card.h"
#include "station/station.h"

namespace tavelor {

class PictureStation {
public:
  // `adjust` may change the method before it is stored.
  explicit PictureStation(const std::function<void(MethodRecord &)> &adjust = {}) {
    char pattern[] = "/tmp/tavelor-picture-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
      return;
    folder_ = pattern;
    ControllerRecords stored{};
    buildDefaults(stored);
    MethodRecord &method = stored.workingMethod;
    method.cycleText.assign("10");
    method.valve1Text.assign("1,4,7");
    method.valve2Text.assign("2.5,6");
    method.pumpText.assign("2,5,8");
    method.speedText.assign("1.5,3.5,2.5,4");
    if (adjust)
      adjust(method);
    stored.image.table.names[0].assign("Rinse and load");
    stored.liveSettings.volumeFactor = textToReal("2.4").value;
    if (!saveConfig(folder_, stored).ok())
      return;
    std::ofstream(folder_ + "/tavelor-state.json")
        << R"({"valves": [{"positions": 10, "position": 4}, {"positions": 6, "position": 2}],)"
        << R"( "volume_ml": 182.4})" << '\n';

    controller = std::make_unique<Controller>(Controller::Environment{card, clock, folder_});
    controller->setChartRect(chartRectForScreen(1920, 1080));
    const LoadOutcome loaded = controller->loadConfiguration();
    const auto wallStart =
        std::chrono::system_clock::time_point{std::chrono::milliseconds(1798050682123LL)};
    station = std::make_unique<Station>(
        *controller,
        StationOptions{"tavelor-sim", "0.1.0", "simulated", {}, nullptr, [this, wallStart] {
                         return RecordStamp{wallStart + std::chrono::milliseconds(clock.now()),
                                            static_cast<double>(clock.now()) + 0.417};
                       }});
    station->recordStart(loaded);
    controller->setUp();
  }
  ~PictureStation() {
    station.reset();
    controller.reset();
    std::error_code ignored;
    if (!folder_.empty())
      std::filesystem::remove_all(folder_, ignored);
  }
  PictureStation(const PictureStation &) = delete;
  PictureStation &operator=(const PictureStation &) = delete;

  bool ok() const { return station != nullptr; }

  SimulatedCard simulated{kDefaultPort};
  InterfaceCard card{simulated, kDefaultPort};
  ManualTickClock clock{0};
  std::unique_ptr<Controller> controller;
  std::unique_ptr<Station> station;

private:
  std::string folder_;
};

} // namespace tavelor
