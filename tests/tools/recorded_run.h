#pragma once
// A record as the program writes it: the controller and its station on the simulated card,
// driven by a manual clock, running a method for whole cycles and stopping.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "cycle/controller_fixture.h"
#include "station/station.h"

namespace tavelor::testing {

class RecordedRunTest : public ControllerTest {
protected:
  // The station's stamps follow the manual clock, from a fixed wall-clock time.
  void open() {
    afterLoad = [this](const LoadOutcome &loaded) {
      StationOptions options{"tavelor-sim", "test", "simulated", {}, nullptr};
      options.recordClock = [this] {
        const std::uint32_t elapsed = clock.now() - kClockStart;
        return RecordStamp{kWallStart + std::chrono::milliseconds(elapsed),
                           static_cast<double>(elapsed)};
      };
      station = std::make_unique<Station>(*controller, std::move(options));
      station->recordStart(loaded);
    };
    start();
  }

  // Types the method's texts, as the operator does in the edit fields.
  void typeMethod(std::initializer_list<std::pair<int, const char *>> fields) {
    for (const auto &[field, text] : fields)
      controller->fieldNotified(field, text, true);
  }

  // Runs the method on screen until `cycles` cycles are complete and `intoNext` ms of the next
  // have passed, then Stop.
  void runCycles(int cycles, int intoNext = 100) {
    controller->startCycle();
    while (controller->cycleNumber() <= static_cast<std::uint32_t>(cycles) ||
           static_cast<std::int32_t>(clock.now() - controller->cycleStartTick()) < intoNext) {
      clock.advance(55);
      controller->onCycleTick();
    }
    controller->stopCycle();
  }

  // The record file, whole, once the station has written it out.
  std::string recordPath() {
    station->record().flush();
    return station->record().path();
  }

  static constexpr std::uint32_t kClockStart = 1000;
  static inline const std::chrono::system_clock::time_point kWallStart =
      std::chrono::sys_days{std::chrono::December / 23 / 2026} + std::chrono::hours(18);
  std::unique_ptr<Station> station;
};

} // namespace tavelor::testing
