#include "app/labjack_app.h"

#include <QApplication>

#include <cstdio>

#include "app/app_main.h"
#include "app/card_option.h"
#include "app/card_trace.h"
#include "app/instance_guard.h"
#include "app/labjack_lock_key.h"
#include "card/labjack_port_io.h"
#include "card/observed_port_io.h"
#include "cycle/cycle_tick.h"
#include "ui/labjack_link_watch.h"
#include "ui/labjack_prober.h"

namespace tavelor {

int runOnLabJack(QApplication &app, const CardOption &option,
                 std::chrono::steady_clock::time_point start, const MqttOptions *mqtt,
                 const SocketOptions *socket, std::vector<std::string> arguments,
                 CardTrace &trace, bool safeOnExit) {
  // One program per device: the card lock takes the resolved "host:port" in place of the
  // address, before the first connection; the box names the device as it was written.
  InstanceGuard guard;
  const std::string key = option.labjack->lockKey();
  if (!guardCard(guard, "tavelor", cardLockFolder(), labjackLockKey(*option.labjack),
                 "the LabJack at " + key))
    return 1;
  // The watch outlives the card, whose worker posts to it until the card is gone.
  LabJackLinkWatch watch(QString::fromStdString(option.labjack->host),
                         [](const std::string &line) { std::fprintf(stderr, "%s\n", line.c_str()); },
                         "labjack:" + key);
  LabJackPortIo io(*option.labjack, option.lines,
                   [&watch](const LinkEvent &event) { watch.post(event); });
  ObservedPortIo observed(io);
  observed.setListener(trace.listener());
  InterfaceCard card{observed, kDefaultPort};
  // The probe's answer comes as an event: the window never waits on the network.
  LabJackProber prober(io);
  SteadyTickClock clock;
  AppParts parts{card, clock, kCycleTimerMs, {}};
  parts.attach = [&watch](Controller *controller, Station *station) {
    watch.attach(controller, station);
  };
  parts.afterTick = [&trace] { trace.tickEnded(); };
  parts.cardKind = "labjack";
  parts.start = start;
  parts.beforeCardAccess = [&guard](std::uint16_t) {
    guardFolder(guard, "tavelor", ".");
    return true;
  };
  parts.firstInFolder = [&guard] { return guard.firstInFolder(); };
  parts.mqtt = mqtt;
  parts.socket = socket;
  parts.prober = &prober;
  parts.arguments = std::move(arguments);
  parts.safeOnExit = safeOnExit;
  return runTavelor(app, parts);
}

} // namespace tavelor
