/*
 * Builds the card side of a program from one card option: a watch over the link, a worker that
 * talks to the device, an observer around that worker and a prober on it. Link events go from the
 * worker to the watch, and accesses through the observer are reported to the trace. What parts()
 * gives out points back into this object, which must therefore outlive its users.
 */
#include "app/labjack_parts.h"

#include <cstdio>

#include "app/card_trace.h"
#include "card/labjack_port_io.h"
#include "card/map_device.h"
#include "cycle/cycle_tick.h"

namespace tavelor {

namespace {

std::unique_ptr<ModbusCardIo> networkCard(const CardOption &option,
                                          ModbusCardIo::Listener listener) {
  // With option.modbus set, option.map is read too; without it option.labjack must be set, as it
  // is dereferenced unchecked.
  if (option.modbus)
    return std::make_unique<ModbusCardIo>(std::make_unique<MapDevice>(*option.modbus, *option.map),
                                          std::move(listener), mapTiming(*option.map));
  return std::make_unique<LabJackPortIo>(*option.labjack, option.lines, std::move(listener));
}

} // namespace

LabJackParts::LabJackParts(const CardOption &option, CardTrace &trace)
    : key_(option.modbus ? option.modbus->text() : option.labjack->lockKey()),
      kind_(option.modbus ? "modbus" : "labjack"),
      watch_(
          QString::fromStdString(option.modbus ? key_ : option.labjack->host),
          [](const std::string &line) { std::fprintf(stderr, "%s\n", line.c_str()); },
          (option.modbus && option.modbus->serial ? "modbus-rtu:" : kind_ + ":") + key_),
      io_(networkCard(option, [this](const LinkEvent &event) { watch_.post(event); })),
      observed_(*io_), card_{observed_, kDefaultPort}, prober_(*io_) {
  if (option.modbus)
    watch_.setLostText(modbusLostText(QString::fromStdString(key_)));
  observed_.setListener(trace.listener());
}

AppParts LabJackParts::parts() {
  AppParts parts{card_, clock_, kCycleTimerMs};
  // The callback holds this object's address, not a copy of the watch.
  parts.attach = [this](Controller *controller, Station *station) {
    watch_.attach(controller, station);
  };
  parts.cardKind = kind_;
  parts.prober = &prober_;
  return parts;
}

} // namespace tavelor
