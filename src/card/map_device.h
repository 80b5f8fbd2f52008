#pragma once
// Any Modbus device as the card's device, by its register map: the probe (when the map has
// one) identifies it, the analog output and the four lines are written as the map says, the
// watchdog's registers are written where they differ, and the keep-alive reads the probe's
// register (or the analog output's).
#include <string>

#include "card/modbus_card_io.h"

#include "card/modbus_device.h"
#include "card/modbus_target.h"
#include "card/register_map.h"

namespace tavelor {

class MapDevice final : public ModbusDevice {
public:
  MapDevice(ModbusTarget target, ModbusMap map)
      : target_(std::move(target)), map_(std::move(map)) {}

  std::string where() const override;
  bool open(ModbusLink &link, std::chrono::milliseconds reply) override;
  bool start(ModbusLink &link, std::string *why, std::string *connected, const Note &note) override;
  bool writeDac(ModbusLink &link, std::uint16_t count) override;
  bool writeLines(ModbusLink &link, std::uint8_t from, std::uint8_t to) override;
  bool keepAlive(ModbusLink &link) override;
  std::optional<std::uint8_t> probe(ModbusLink &link) override;
  std::chrono::milliseconds silenceLimit() const override { return map_.watchdogTimeout; }

private:
  // Whether the probe's register holds its value; nullopt when the read failed.
  std::optional<bool> identified(ModbusLink &link);
  bool send(ModbusLink &link, const std::vector<OutputRequest> &requests);
  bool settleWatchdog(ModbusLink &link, const Note &note);

  const ModbusTarget target_;
  const ModbusMap map_;
};

// `timing` with the map's keep-alive interval (none: a day) and valve pulse.
CardTiming mapTiming(const ModbusMap &map, CardTiming timing = CardTiming());

} // namespace tavelor
