#pragma once
// One Modbus TCP connection through libmodbus, with errors as text.  Not thread-safe: the
// LabJack card's worker thread is its only user.
#include <chrono>
#include <cstdint>
#include <string>

#include "card/labjack_registers.h"

struct _modbus;

namespace tavelor {

class ModbusLink {
public:
  ModbusLink() = default;
  ModbusLink(const ModbusLink &) = delete;
  ModbusLink &operator=(const ModbusLink &) = delete;
  ~ModbusLink();

  // Resolves `host` (a name or an address) and connects; a request then fails when its reply
  // takes longer than `replyTimeout`.
  bool connect(const std::string &host, std::uint16_t port,
               std::chrono::milliseconds replyTimeout);
  void close();
  bool connected() const { return ctx_ != nullptr; }

  bool read(int address, int count, std::uint16_t *dest);
  bool write(const labjack::RegisterWrite &write);

  // Why the last call failed.
  const std::string &error() const { return error_; }
  // Records `what` (or, empty, the last libmodbus error) as the reason; returns false.
  bool fail(const std::string &what);

private:

  _modbus *ctx_ = nullptr;
  std::string error_;
};

} // namespace tavelor
