#pragma once
// A Modbus device of our own for the tests: a libmodbus server on a thread, over TCP on a free
// loopback port or over RTU on the far end of a pseudo-terminal pair, with 65536 coils and
// holding registers.  It logs every request it takes, in order, with its unit id, function
// and the steady clock's microsecond time, and on request delays its replies or drops the
// TCP link after N requests.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct _modbus;
struct _modbus_mapping_t;

namespace tavelor::testing {

struct WireRequest {
  int unit = 0;
  int function = 0; // 1, 3: reads; 5, 15: coils; 6, 16: registers; 22: mask write
  int address = 0;
  int count = 0;
  std::vector<std::uint16_t> values; // a write's values (coils as 0 or 1)
  std::uint16_t andMask = 0;         // function 22
  std::uint16_t orMask = 0;
  std::int64_t us = 0; // when it took effect
  bool write() const { return function != 1 && function != 3; }
};

class ModbusEmulator {
public:
  // Over TCP on 127.0.0.1, any unit id answered; over RTU, only `unit`'s requests.
  static std::unique_ptr<ModbusEmulator> tcp();
  static std::unique_ptr<ModbusEmulator> rtu(int unit);
  ~ModbusEmulator();
  ModbusEmulator(const ModbusEmulator &) = delete;
  ModbusEmulator &operator=(const ModbusEmulator &) = delete;

  std::uint16_t port() const { return port_; }            // TCP
  const std::string &serialPath() const { return path_; } // RTU: the terminal the card opens

  std::vector<WireRequest> log() const;
  std::vector<WireRequest> writes() const;
  void clearLog();

  void setRegs(int address, std::vector<std::uint16_t> values);
  bool coil(int address) const;
  void setReplyDelay(std::chrono::milliseconds delay);
  // After `requests` more answered requests the next one closes the TCP link unanswered.
  void dropAfter(int requests);

private:
  ModbusEmulator() = default;
  void start(); // the registers and the serving thread, once the link's end is open
  void serve();
  void handle();

  _modbus *ctx_ = nullptr;
  _modbus_mapping_t *map_ = nullptr;
  bool serial_ = false;
  std::uint16_t port_ = 0;
  std::string path_;
  int listener_ = -1; // TCP
  int client_ = -1;   // the TCP connection, or the terminal's master side
  int slave_ = -1;    // RTU: held open so that the master never hangs up
  int wakePipe_[2] = {-1, -1};
  mutable std::mutex mutex_;
  std::vector<WireRequest> log_;
  std::chrono::milliseconds delay_{0};
  int dropAfter_ = -1;
  bool stop_ = false;
  std::thread thread_;
};

} // namespace tavelor::testing
