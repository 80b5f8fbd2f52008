#pragma once
// A LabJack, or any Modbus device by its map, as every program drives it: the card's worker,
// the watch over its link and the prober whose answer comes as an event, given to the
// program's parts.  The window programs
// and the one without a screen build it alike; only how they take the card's lock differs.
#include <memory>
#include <string>

#include "app/app_parts.h"
#include "app/card_option.h"
#include "card/modbus_card_io.h"
#include "card/observed_port_io.h"
#include "ui/labjack_link_watch.h"
#include "ui/labjack_prober.h"

namespace tavelor {

class CardTrace;

class LabJackParts {
public:
  // `program` names the watch's lines; `trace` hears every access.
  LabJackParts(const CardOption &option, CardTrace &trace);
  LabJackParts(const LabJackParts &) = delete;
  LabJackParts &operator=(const LabJackParts &) = delete;

  // Fills the card's parts of `parts`: the card, clock, prober, kind and the watch's attach.
  AppParts parts();
  // "host:port" (or the serial device) as it was written, for the lock's message.
  const std::string &key() const { return key_; }

private:
  std::string key_;
  std::string kind_; // "labjack" or "modbus"
  // The watch outlives the card, whose worker posts to it until the card is gone.
  LabJackLinkWatch watch_;
  std::unique_ptr<ModbusCardIo> io_;
  ObservedPortIo observed_;
  InterfaceCard card_;
  // The probe's answer comes as an event: the program never waits on the network.
  LabJackProber prober_;
  SteadyTickClock clock_;
};

} // namespace tavelor
