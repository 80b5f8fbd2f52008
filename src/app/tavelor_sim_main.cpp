// Tavelor on the simulated card: the whole program, without the hardware.
#include <QApplication>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "app/app_main.h"
#include "app/card_trace.h"
#include "app/display_open.h"
#include "app/http_program_options.h"
#include "app/instance_guard.h"
#include "app/record_key_option.h"
#include "app/sim_options.h"
#include "card/card_monitor_model.h"
#include "card/observed_port_io.h"
#include "cycle/cycle_tick.h"
#include "model/config_file.h"
#include "sim/simulated_card.h"
#include "station/station_state.h"
#include "ui/card_monitor.h"
#include "ui/main_window.h"
#include "ui/x11_flushes.h"

// Follows the real-card program's order, with the options settled before the display opens, but
// has no card to choose and no capabilities to lower. The objects that the callbacks capture by
// reference are locals of main, declared before the run and alive until it has returned.
int main(int argc, char **argv) {
  using namespace tavelor;
  const auto start = std::chrono::steady_clock::now();
  SimOptions options;
  // Collects the arguments meant for the toolkit, which openDisplay gets below.
  std::vector<std::string> toolkitArgs;
  if (const auto done = answerCommandLine(simProgram(options), argc, argv, &toolkitArgs))
    return *done;
  if (const std::string wrong = finishMqttOptions(options.mqtt, captureStartupDirectory());
      !wrong.empty()) {
    std::fprintf(stderr, "tavelor-sim: %s\n", wrong.c_str());
    return kExitUsage;
  }
  if (const std::string wrong =
          finishSocketOptions(options.socket, captureStartupDirectory(), ::geteuid());
      !wrong.empty()) {
    std::fprintf(stderr, "tavelor-sim: %s\n", wrong.c_str());
    return kExitUsage;
  }
  if (!webOptionsUsable(options.web, "tavelor-sim"))
    return kExitUsage;
  std::shared_ptr<const SealKey> recordKey;
  if (!loadRecordKey("tavelor-sim", options.recordKeyPath, recordKey))
    return kExitUsage;
  copyPixelsToTheXServer();
  const auto started = openDisplay("tavelor-sim", argv[0], toolkitArgs);
  if (!started)
    return 1;
  QApplication &app = *started;
  QApplication::setApplicationName(QStringLiteral("Tavelor"));

  SimulatedCard simulated(options.cardAddress);
  // Shares `start` with the station, so both count from the same moment.
  CardTrace trace("tavelor-sim", options.tracePath, start);

  // --speed runs the tick clock and the cycle timer faster together, so the cycle sees the
  // same minutes in a shorter time.
  SteadyTickClock clock(options.speed);
  const unsigned period = cyclePeriodMs(options.speed);

  // The monitor hears every access first; the trace, when there is one, after it.
  ObservedPortIo ports(simulated);
  // The trace's listener is handed to the monitor instead of being set on `ports`, which is how
  // one access reaches both in a fixed order.
  CardMonitorModel monitor(ports, options.cardAddress, clock, &simulated.outputs(),
                           trace.listener());
  InterfaceCard card{ports, kDefaultPort};
  InstanceGuard guard;
  // The last member is called with the main window once there is one; it captures `monitor` by
  // reference.
  AppParts parts{card, clock, period, [&](MainWindow &window, Controller &) {
                   openCardMonitor(window, monitor);
                   // The station window shows where the valves truly stand beside where
                   // the program expects them.
                   window.setCardPositions([&monitor] { return cardValvePositions(monitor); });
                 }};
  parts.afterTick = [&trace] { trace.tickEnded(); };
  parts.program = "tavelor-sim";
  parts.cardKind = "simulated";
  // StationWiring calls this once, after the queue is restored, so the monitor takes over the
  // valve positions the station holds. Valves count from 1 and the array from 0: v = 2 reads
  // state.valves[1].
  parts.withStationState = [&monitor](const StationState &state) {
    for (int v = 1; v <= 2; ++v) {
      const ValvePosition &valve = state.valves[static_cast<std::size_t>(v - 1)];
      monitor.setValvePositions(v, valve.positions);
      monitor.setValvePosition(v, valve.position);
    }
  };
  parts.start = start;
  // The simulated card lives inside this process, so there is no card to lock and the address is
  // ignored. Only the folder is shared with other programs, and a second one there is not turned
  // away, hence the constant true.
  parts.beforeCardAccess = [&guard](std::uint16_t) {
    guardFolder(guard, "tavelor-sim", ".");
    return true;
  };
  // Depends on the folder guard taken in beforeCardAccess, so it must not be asked earlier.
  parts.firstInFolder = [&guard] { return guard.firstInFolder(); };
  parts.mqtt = &options.mqtt;
  parts.socket = &options.socket;
  parts.web = &options.web;
  parts.arguments = argumentsOf(argc, argv);
  // The same factor as the clock and the cycle period above; the station is told of it through
  // StationOptions.
  parts.timeFactor = options.speed;
  parts.safeOnExit = options.safeOnExit;
  parts.recordKey = std::move(recordKey);
  parts.alarmCommand = options.alarmCommand;
  // The exit code is held back so that the trace can be flushed before main returns.
  const int code = runTavelor(app, parts);
  trace.flush();
  return code;
}
