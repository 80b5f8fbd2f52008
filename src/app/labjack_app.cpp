#include "app/labjack_app.h"

#include <QApplication>

#include <cstdio>

#include "app/app_main.h"
#include "app/card_option.h"
#include "card/labjack_port_io.h"
#include "cycle/cycle_tick.h"
#include "ui/labjack_link_watch.h"

namespace tavelor {

int runOnLabJack(QApplication &app, const CardOption &option) {
  // The watch outlives the card, whose worker posts to it until the card is gone.
  LabJackLinkWatch watch(QString::fromStdString(option.labjack->host),
                         [](const std::string &line) { std::fprintf(stderr, "%s\n", line.c_str()); });
  LabJackPortIo io(*option.labjack, option.lines,
                   [&watch](const LinkEvent &event) { watch.post(event); });
  // One program per device: the card lock takes io.endpoint().lockKey() ("host:port").
  InterfaceCard card{io, kDefaultPort};
  SteadyTickClock clock;
  return runTavelor(app, AppParts{card, clock, kCycleTimerMs,
                                  [&watch](MainWindow &window) { watch.attach(&window); }});
}

} // namespace tavelor
