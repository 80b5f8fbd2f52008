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
#include "app/display_open.h"
#include "app/http_program_options.h"
#include "app/instance_guard.h"
#include "app/sim_options.h"
#include "cycle/cycle_tick.h"
#include "station/station_state.h"
#include "model/config_file.h"
#include "model/message_text.h"
#include "sim/access_trace.h"
#include "sim/card_monitor_model.h"
#include "sim/simulated_card.h"
#include "ui/card_monitor.h"
#include "ui/main_window.h"
#include "ui/x11_flushes.h"

int main(int argc, char **argv) {
  using namespace tavelor;
  const auto start = AccessTrace::Clock::now();
  SimOptions options;
  std::vector<std::string> toolkitArgs;
  if (const auto done = answerCommandLine(simProgram(options), argc, argv, &toolkitArgs))
    return *done;
  if (const std::string wrong = finishMqttOptions(options.mqtt, captureStartupDirectory());
      !wrong.empty()) {
    std::fprintf(stderr, "tavelor-sim: %s\n", wrong.c_str());
    return kExitUsage;
  }
  if (!webOptionsUsable(options.web, "tavelor-sim"))
    return kExitUsage;
  copyPixelsToTheXServer();
  const auto started = openDisplay("tavelor-sim", argv[0], toolkitArgs);
  if (!started)
    return 1;
  QApplication &app = *started;
  QApplication::setApplicationName(QStringLiteral("Tavelor"));

  SimulatedCard simulated(options.cardAddress);
  std::unique_ptr<AccessTrace> trace;
  if (!options.tracePath.empty()) {
    // A trace that cannot be written is told once; the program runs on without it.
    const auto failed = [path = options.tracePath](int error) {
      std::fprintf(stderr, "tavelor-sim: cannot write the trace %s: %s; going on without it\n",
                   messageText(path).c_str(), std::strerror(error));
    };
    if (std::FILE *file = AccessTrace::open(options.tracePath))
      trace = std::make_unique<AccessTrace>(file, start, failed);
    else
      failed(errno);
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

  InterfaceCard card{simulated, kDefaultPort};
  if (trace)
    QObject::connect(&traceFlush, &QTimer::timeout, &app, [&trace] { trace->flush(); });
  InstanceGuard guard;
  AppParts parts{card, clock, period, [&](MainWindow &window) {
                   openCardMonitor(window, monitor);
                   // The station window shows where the valves truly stand beside where
                   // the program expects them.
                   window.setCardPositions([&monitor] { return cardValvePositions(monitor); });
                   if (!trace)
                     return;
                   QObject::connect(&window, &MainWindow::cycleTicked, &app, [&] {
                     trace->flush();
                     traceFlush.stop();
                   });
                 }};
  parts.program = "tavelor-sim";
  parts.cardKind = "simulated";
  parts.withStationState = [&monitor, &simulated](const StationState &state) {
    for (int v = 1; v <= 2; ++v) {
      const ValvePosition &valve = state.valves[static_cast<std::size_t>(v - 1)];
      monitor.setValvePositions(v, valve.positions);
      simulated.setValvePosition(v, valve.position - 1); // the card counts from 0
    }
  };
  parts.start = start;
  parts.beforeCardAccess = [&guard](std::uint16_t) {
    guardFolder(guard, "tavelor-sim", ".");
    return true;
  };
  parts.firstInFolder = [&guard] { return guard.firstInFolder(); };
  parts.mqtt = &options.mqtt;
  parts.web = &options.web;
  parts.arguments = argumentsOf(argc, argv);
  parts.timeFactor = options.speed;
  const int code = runTavelor(app, parts);
  if (trace)
    trace->flush();
  return code;
}
