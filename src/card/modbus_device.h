#pragma once
// What one kind of Modbus device does for the card, on the card's worker thread: how it is
// reached, identified and made safe at connect, and how the DAC and the four lines are
// written to it.  The worker around it owns the queue, the link's rise and loss, and time.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tavelor {

class ModbusLink;

class ModbusDevice {
public:
  using Note = std::function<void(const std::string &line)>;

  virtual ~ModbusDevice() = default;

  // How the card's lines name the device: "the LabJack at 127.0.0.1:502".
  virtual std::string where() const = 0;
  // Opens the connection; false with the link's error set.
  virtual bool open(ModbusLink &link, std::chrono::milliseconds reply) = 0;
  // Identifies the device, writing nothing before that, then its outputs safe (the DAC at 0 V,
  // the four lines low) and its watchdog.  False with `why` set; else `connected` is what the
  // link's rise reports.  `note` tells what is worth a line on the way.
  virtual bool start(ModbusLink &link, std::string *why, std::string *connected,
                     const Note &note) = 0;
  virtual bool writeDac(ModbusLink &link, std::uint16_t count) = 0;
  // Only the lines that differ between the control bytes `from` and `to`.
  virtual bool writeLines(ModbusLink &link, std::uint8_t from, std::uint8_t to) = 0;
  // The read that keeps the device's watchdog fed.
  virtual bool keepAlive(ModbusLink &link) = 0;
  // The identification byte the card's base answers (0x1C for ours); nullopt when the link
  // failed.
  virtual std::optional<std::uint8_t> probe(ModbusLink &link) = 0;
  // How long a silence the device waits out before it takes back its outputs; zero: forever.
  virtual std::chrono::milliseconds silenceLimit() const = 0;
};

} // namespace tavelor
