// The run record's cost on the caller's thread, beside one tick's card work (BM_TickCardWork)
// in the same run: a busy method's tick through the controller without and with the station,
// and the building of a tick's events.  The writer thread writes a real file meanwhile.
// BM_HourOfRecord runs an hour of the default and the busy method and reports the file's size.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include <stdlib.h>
#include <sys/stat.h>

#include "cycle/controller.h"
#include "model/ids.h"
#include "sim/simulated_card.h"
#include "station/record_events.h"
#include "station/run_record.h"
#include "station/station.h"

namespace tavelor {
namespace {

struct Method {
  const char *cycle, *valve1, *valve2, *pump, *speed;
};
// The program's default method, and a busy one: valves every 3 s, the speed every 6 s.
constexpr Method kDefault{"2", "0.1", "0.1", "", "1.5"};
constexpr Method kBusy{"1",
                       "0.05,0.1,0.15,0.2,0.25,0.3,0.35,0.4,0.45,0.5,0.55,0.6,0.65,0.7,0.75,"
                       "0.8,0.85,0.9,0.95",
                       "0.02,0.07,0.12,0.17,0.22,0.27,0.32,0.37,0.42,0.47,0.52,0.57,0.62,0.67,"
                       "0.72,0.77,0.82,0.87,0.92",
                       "0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8,0.9", "1,2,3,4,5,1,2,3,4,5"};

// A scratch folder for one benchmark, removed with its record when it ends.
class BenchFolder {
public:
  BenchFolder() {
    char pattern[] = "/tmp/tavelor-bench-XXXXXX";
    if (const char *dir = ::mkdtemp(pattern))
      path_ = dir;
  }
  ~BenchFolder() {
    std::error_code ignored;
    if (!path_.empty())
      std::filesystem::remove_all(path_, ignored);
  }
  BenchFolder(const BenchFolder &) = delete;
  BenchFolder &operator=(const BenchFolder &) = delete;
  const std::string &path() const { return path_; }

private:
  std::string path_ = "/tmp";
};

std::unique_ptr<RunRecord> fileRecord(const std::string &folder) {
  const OpenedRecord opened = createRecordFile(folder, std::chrono::system_clock::now());
  std::unique_ptr<RecordOutput> output;
  if (opened.fd >= 0)
    output = std::make_unique<FileRecordOutput>(opened.fd);
  return std::make_unique<RunRecord>(std::move(output), opened.path,
                                     programClock(std::chrono::steady_clock::now()));
}

// A running controller in `folder` with the method `m` and, when `recorded`, the station
// that records it.
struct RecordedRun {
  RecordedRun(const std::string &folder, const Method &m, bool recorded)
      : controller({card, clock, folder}) {
    controller.setChartRect(chartRectForScreen(1920, 1080));
    const LoadOutcome loaded = controller.loadConfiguration();
    if (recorded) {
      station = std::make_unique<Station>(controller,
                                          StationOptions{"bench", "0", "simulated", {}, nullptr});
      station->recordStart(loaded);
    }
    controller.setUp();
    const std::pair<int, const char *> fields[] = {{id::kCycleEdit, m.cycle},
                                                   {id::kValve1Edit, m.valve1},
                                                   {id::kValve2Edit, m.valve2},
                                                   {id::kPumpEdit, m.pump},
                                                   {id::kSpeedEdit, m.speed}};
    for (const auto &[field, text] : fields)
      controller.fieldNotified(field, text, true);
    controller.startCycle();
  }
  SimulatedCard simulated{kDefaultPort};
  InterfaceCard card{simulated, kDefaultPort};
  ManualTickClock clock{1000};
  Controller controller;
  std::unique_ptr<Station> station;
};

// One tick of the busy method through the controller, without and with the station that
// records it: the record's cost on the tick's thread is the difference.
void BM_BusyTick(benchmark::State &state) {
  const BenchFolder folder;
  RecordedRun run(folder.path(), kBusy, state.range(0) != 0);
  for (auto _ : state) {
    run.clock.advance(kCycleTimerMs);
    benchmark::DoNotOptimize(run.controller.onCycleTick());
  }
}
BENCHMARK(BM_BusyTick)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Building and taking `events` events, as a tick with that many steps does.
void BM_RecordTickEvents(benchmark::State &state) {
  const BenchFolder folder;
  auto record = fileRecord(folder.path());
  const int events = static_cast<int>(state.range(0));
  const CycleTiming timing{0.5, 0.50091};
  int position = 1;
  for (auto _ : state) {
    if (events >= 4)
      record->record(speedEvent(RecordSource::kCycle, 3, 4.0, kModeVoltage, 3276, timing));
    record->record(valveEvent(1, RecordSource::kCycle, timing, position));
    if (events >= 2)
      record->record(valveEvent(2, RecordSource::kCycle, timing, position));
    if (events >= 4)
      record->record(restartEvent(position));
    position = position % 10 + 1;
  }
  state.SetItemsProcessed(state.iterations() * events);
}
BENCHMARK(BM_RecordTickEvents)->Arg(1)->Arg(4);

// An hour of ticks of a method through the controller and the station; the record's bytes.
void BM_HourOfRecord(benchmark::State &state) {
  const Method &m = state.range(0) == 0 ? kDefault : kBusy;
  for (auto _ : state) {
    const BenchFolder folder;
    std::string path;
    {
      RecordedRun run(folder.path(), m, true);
      path = run.station->record().path();
      for (int tick = 0; tick < 3600000 / static_cast<int>(kCycleTimerMs); ++tick) {
        run.clock.advance(kCycleTimerMs);
        run.controller.onCycleTick();
      }
      run.controller.finish();
    }
    struct stat info {};
    ::stat(path.c_str(), &info);
    state.counters["bytes/hour"] = static_cast<double>(info.st_size);
  }
}
BENCHMARK(BM_HourOfRecord)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tavelor
