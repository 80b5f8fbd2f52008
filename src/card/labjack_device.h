#pragma once
// The LabJack T7 or T4 as the Modbus card's device: identified by TEST and PRODUCT_ID, its
// lines one register each, its watchdog block in flash brought in line at connect.
#include <optional>
#include <vector>

#include "card/labjack_endpoint.h"
#include "card/labjack_registers.h"
#include "card/labjack_watchdog.h"
#include "card/modbus_device.h"

namespace tavelor {

class LabJackDevice final : public ModbusDevice {
public:
  LabJackDevice(LabJackEndpoint endpoint, std::optional<labjack::Lines> lines)
      : endpoint_(std::move(endpoint)), chosenLines_(lines) {}

  std::string where() const override { return "the LabJack at " + endpoint_.text(); }
  bool open(ModbusLink &link, std::chrono::milliseconds reply) override;
  bool start(ModbusLink &link, std::string *why, std::string *connected, const Note &note) override;
  bool writeDac(ModbusLink &link, std::uint16_t count) override;
  bool writeLines(ModbusLink &link, std::uint8_t from, std::uint8_t to) override;
  bool keepAlive(ModbusLink &link) override;
  std::optional<std::uint8_t> probe(ModbusLink &link) override;
  std::chrono::milliseconds silenceLimit() const override;

private:
  bool identify(ModbusLink &link, int *model, std::string *why);
  bool forceSafe(ModbusLink &link, int model);
  bool prepareT4Lines(ModbusLink &link);
  bool settleWatchdog(ModbusLink &link, const Note &note);
  bool readWatchdog(ModbusLink &link, labjack::WatchdogBlock &block);
  bool send(ModbusLink &link, const std::vector<labjack::RegisterWrite> &writes);

  const LabJackEndpoint endpoint_;
  const std::optional<labjack::Lines> chosenLines_;
  labjack::Lines lines_;
};

} // namespace tavelor
