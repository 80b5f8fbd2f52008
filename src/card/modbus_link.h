#pragma once
// One Modbus connection through libmodbus, over TCP or a serial line, with errors as text.
// Not thread-safe: the Modbus card's worker thread is its only user.
//
// A device with a watchdog gives up on the program after a silence of its own length, while
// the connection itself survives: a request after such a gap fails unsent, so the caller sees
// a lost link instead of writing to outputs the device has already taken back.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "card/labjack_registers.h"
#include "card/modbus_target.h"
#include "card/register_map.h"

struct _modbus;

namespace tavelor {

class ModbusLink {
public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;

  ModbusLink() = default;
  ModbusLink(const ModbusLink &) = delete;
  ModbusLink &operator=(const ModbusLink &) = delete;
  ~ModbusLink();

  // Resolves `host` (a name or an address) and connects; a request then fails when its reply
  // takes longer than `replyTimeout`.
  bool connect(const std::string &host, std::uint16_t port, std::chrono::milliseconds replyTimeout);
  // `target` over TCP or its serial line, the requests addressed to `unit`.
  bool connect(const ModbusTarget &target, int unit, std::chrono::milliseconds replyTimeout);
  void close();
  bool connected() const { return ctx_ != nullptr; }

  // A request sent `limit` or more after the last one the device answered (a refusal counts:
  // the device heard it) fails without being sent.  Measured from the sending, not the reply,
  // so a stop between a request and its reply counts too.  Zero: no limit.
  void setSilenceLimit(std::chrono::milliseconds limit, Now now = Clock::now);

  bool read(int address, int count, std::uint16_t *dest);
  bool write(const labjack::RegisterWrite &write);
  bool write(const OutputRequest &request);

  // Why the last call failed.
  const std::string &error() const { return error_; }
  // Whether the last call failed because the device answered it with an exception (an
  // address or a value it does not take); the connection is still good then.
  bool refused() const { return refused_; }
  // Records `what` (or, empty, the last libmodbus error) as the reason; returns false.
  bool fail(const std::string &what);

private:
  // Connects the context just made; false, and no context, when it fails.
  bool open(_modbus *ctx, std::chrono::milliseconds replyTimeout);
  // One request by `send`, which returns libmodbus's result, expected to be `expected`.
  template <typename Send> bool request(int expected, Send send);
  // Before a request: false, with the reason, after a silence the device does not wait out.
  bool withinSilence(Clock::time_point sent);
  // After a request: whether it was answered (also with an exception), and what it returned.
  bool answered(int result, int expected, Clock::time_point sent);

  _modbus *ctx_ = nullptr;
  std::string error_;
  bool refused_ = false;
  std::chrono::milliseconds silenceLimit_{0};
  Now now_ = Clock::now;
  std::optional<Clock::time_point> lastHeard_; // the sending of the last answered request
};

} // namespace tavelor
