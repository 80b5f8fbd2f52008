#include "app/labjack_parts.h"

#include <cstdio>

#include "app/card_trace.h"
#include "cycle/cycle_tick.h"

namespace tavelor {

LabJackParts::LabJackParts(const CardOption &option, CardTrace &trace)
    : key_(option.labjack->lockKey()),
      watch_(
          QString::fromStdString(option.labjack->host),
          [](const std::string &line) { std::fprintf(stderr, "%s\n", line.c_str()); },
          "labjack:" + key_),
      io_(*option.labjack, option.lines, [this](const LinkEvent &event) { watch_.post(event); }),
      observed_(io_), card_{observed_, kDefaultPort}, prober_(io_) {
  observed_.setListener(trace.listener());
}

AppParts LabJackParts::parts() {
  AppParts parts{card_, clock_, kCycleTimerMs};
  parts.attach = [this](Controller *controller, Station *station) {
    watch_.attach(controller, station);
  };
  parts.cardKind = "labjack";
  parts.prober = &prober_;
  return parts;
}

} // namespace tavelor
