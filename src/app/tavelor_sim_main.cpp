// Tavelor on the simulated card: the whole program, without the hardware.
#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "app/app_main.h"
#include "ui/x11_flushes.h"
#include "cycle/cycle_tick.h"
#include "app/sim_options.h"
#include "card/access_trace.h"
#include "card/card_monitor_model.h"
#include "card/simulated_card.h"
#include "ui/card_monitor.h"
#include "ui/main_window.h"

int main(int argc, char **argv) {
  using namespace tavelor;
  const auto start = AccessTrace::Clock::now();
  copyPixelsToTheXServer();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tavelor"));

  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i)
    args.emplace_back(argv[i]);
  const SimOptionsResult parsed = parseSimOptions(args);
  if (!parsed.options) {
    std::fprintf(stderr, "tavelor-sim: %s\n%s", parsed.error.c_str(), simUsage());
    return 2;
  }
  const SimOptions &options = *parsed.options;

  SimulatedCard simulated(options.cardAddress);
  std::unique_ptr<AccessTrace> trace;
  if (!options.tracePath.empty()) {
    std::FILE *file = AccessTrace::open(options.tracePath);
    if (!file) {
      std::fprintf(stderr, "tavelor-sim: cannot write the trace %s: %s\n",
                   options.tracePath.c_str(), std::strerror(errno));
      return 2;
    }
    trace = std::make_unique<AccessTrace>(file, start);
  }

  // --speed runs the tick clock and the cycle timer faster together, so the cycle sees the
  // same minutes in a shorter time.
  SteadyTickClock clock(options.speed);
  const unsigned period = std::max(1u, (kCycleTimerMs + options.speed / 2) / options.speed);

  // The monitor hears every access first; the trace, when there is one, after it.  Every
  // access is on disk within 250 ms: at the end of its tick, or else by a timer that an
  // access outside a tick starts, so that a running cycle needs no timer of its own.
  QTimer traceFlush;
  traceFlush.setSingleShot(true);
  traceFlush.setInterval(250);
  std::function<void(const AccessEntry &)> traceAccess;
  if (trace)
    traceAccess = [&trace, &traceFlush](const AccessEntry &access) {
      trace->record(access);
      if (!traceFlush.isActive())
        traceFlush.start();
    };
  CardMonitorModel monitor(simulated, clock, std::move(traceAccess));

  InterfaceCard card{simulated};
  if (trace)
    QObject::connect(&traceFlush, &QTimer::timeout, &app, [&trace] { trace->flush(); });
  AppParts parts{card, clock, period, [&](MainWindow &window) {
                   openCardMonitor(window, monitor);
                   if (!trace)
                     return;
                   QObject::connect(&window, &MainWindow::cycleTicked, &app, [&] {
                     trace->flush();
                     traceFlush.stop();
                   });
                 }};
  const int code = runTavelor(app, parts);
  if (trace)
    trace->flush();
  return code;
}
