// One full drawing of the time chart into its backing image, as drawChart does it, on a
// maximized window of a 1920 x 1080 screen, for the default and a busy method, and the paint
// of a whole shown canvas.  Runs on the offscreen platform.
#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cycle/chart_geometry.h"
#include "cycle/schedule.h"
#include "model/records.h"
#include "ui/chart_canvas.h"

namespace tavelor {
namespace {

MethodRecord busyMethod() {
  MethodRecord m{};
  m.direction.set(kLeft);
  m.outputMode.set(kModeVoltage);
  m.cycleText.assign("1");
  m.valve1Text.assign("0.05,0.1,0.15,0.2,0.25,0.3,0.35,0.4,0.45,0.5,0.55,0.6,0.65,0.7,0.75,0.8,"
                      "0.85,0.9,0.95");
  m.valve2Text.assign("0.02,0.07,0.12,0.17,0.22,0.27,0.32,0.37,0.42,0.47,0.52,0.57,0.62,0.67,"
                      "0.72,0.77,0.82,0.87,0.92");
  m.pumpText.assign("0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8,0.9");
  m.speedText.assign("1,2,3,4,5,1,2,3,4,5");
  return m;
}

void drawChartAt1080(benchmark::State &state, bool busy) {
  ControllerRecords records{};
  buildDefaults(records);
  const MethodRecord method = busy ? busyMethod() : records.workingMethod;
  const ChartRect rect = chartRectForScreen(1920, 1080);
  Schedule schedule;
  deriveSchedule(schedule, method, static_cast<std::int16_t>(rect.right - rect.left));

  ChartCanvas canvas;
  // The client area of a maximized window: the screen less the menu bar.
  canvas.resize(1920, 1080 - 30);
  canvas.setChartRect(rect);
  canvas.setSource([&] { return ChartInput{&schedule, kModeVoltage, &records.liveSettings}; });
  canvas.drawChart(); // the backing image exists from here on, as after the first paint
  for (auto _ : state)
    canvas.drawChart();
  benchmark::DoNotOptimize(canvas.image().constBits());
}

// One step of the time cursor across the same chart: the column it leaves and the one it
// comes to, inverted in the backing image (the repaint of the two is not part of it).
void cursorStepAt1080(benchmark::State &state) {
  const ChartRect rect = chartRectForScreen(1920, 1080);
  ChartCanvas canvas;
  canvas.resize(1920, 1080 - 30);
  canvas.setChartRect(rect);
  canvas.drawChart();
  auto x = static_cast<std::int16_t>(rect.left + 1);
  for (auto _ : state) {
    canvas.moveCursor(x);
    x = static_cast<std::int16_t>(x + 1 < rect.right - 1 ? x + 1 : rect.left + 1);
  }
  benchmark::DoNotOptimize(canvas.image().constBits());
}

BENCHMARK_CAPTURE(drawChartAt1080, default_method, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(drawChartAt1080, busy_method, true)->Unit(benchmark::kMicrosecond);
BENCHMARK(cursorStepAt1080)->Unit(benchmark::kMicrosecond);

// The chart of a method on a shown canvas of a maximized window at 1920 x 1080.
struct ShownChart {
  explicit ShownChart(const MethodRecord *method) {
    buildDefaults(records);
    deriveSchedule(schedule, method ? *method : records.workingMethod,
                   static_cast<std::int16_t>(rect.right - rect.left));
    canvas.resize(1920, 1080 - 30);
    canvas.setChartRect(rect);
    canvas.setSource([this] { return ChartInput{&schedule, kModeVoltage, &records.liveSettings}; });
    canvas.show();
    QApplication::processEvents();
  }
  const ChartRect rect = chartRectForScreen(1920, 1080);
  ControllerRecords records{};
  Schedule schedule;
  ChartCanvas canvas;
};

// A step of the cursor as the operator sees it: the move and the paint of the two columns on
// a shown canvas.  Cold: the caches are filled with other data before each step, as the
// 55 ms between two steps leaves them on a busy machine.
void cursorStepShownAt1080(benchmark::State &state, bool cold) {
  ShownChart shown(nullptr);
  ChartCanvas &canvas = shown.canvas;
  const ChartRect &rect = shown.rect;
  canvas.drawChart();
  canvas.repaint();
  std::vector<unsigned char> other(cold ? std::size_t{64} << 20 : 0);
  unsigned char fill = 0;
  auto x = static_cast<std::int16_t>(rect.left + 1);
  canvas.moveCursor(x);
  const int paints = canvas.paintCount();
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      std::memset(other.data(), ++fill, other.size());
      benchmark::ClobberMemory();
      state.ResumeTiming();
    }
    const std::int16_t from = x;
    x = static_cast<std::int16_t>(x + 1 < rect.right - 1 ? x + 1 : rect.left + 1);
    canvas.moveCursor(x);
    canvas.repaint(
        QRect(std::min(from, x), rect.top, std::abs(x - from) + 1, rect.bottom - rect.top));
  }
  if (canvas.paintCount() == paints)
    state.SkipWithError("the steps were not painted");
}

BENCHMARK_CAPTURE(cursorStepShownAt1080, warm, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(cursorStepShownAt1080, cold, true)->Unit(benchmark::kMicrosecond);

// A paint request of the whole shown canvas, as a focus change or an activation asks for one:
// the image as it stands is shown.  The reference renders the chart first, as every such
// request once did, and loses the cursor with it.
void paintRequestAt1080(benchmark::State &state, bool renderFirst) {
  const MethodRecord busy = busyMethod();
  ShownChart shown(&busy);
  ChartCanvas &canvas = shown.canvas;
  for (auto _ : state) {
    if (renderFirst)
      canvas.drawChart();
    canvas.repaint();
  }
  benchmark::DoNotOptimize(canvas.image().constBits());
}

BENCHMARK_CAPTURE(paintRequestAt1080, shows_the_image, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(paintRequestAt1080, renders_first_reference, true)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tavelor

int main(int argc, char **argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr)
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
