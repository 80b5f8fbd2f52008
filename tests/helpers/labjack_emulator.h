#pragma once
// A LabJack of our own for the tests: a Modbus TCP server on a free loopback port, on a
// thread of its own, over a register map that answers TEST and PRODUCT_ID as a T7 does.
// It logs every request with the steady clock's microsecond time at which it took effect,
// and on request delays its replies, drops the link after N requests, refuses connections,
// refuses reads that touch given addresses, or does what its watchdog does when it fires.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct _modbus;
struct _modbus_mapping_t;

namespace tavelor::testing {

struct ModbusRequest {
  std::int64_t us = 0; // steady clock, microseconds
  bool write = false;
  int address = 0;
  int count = 0;
  std::vector<std::uint16_t> values; // a write's values
  bool operator==(const ModbusRequest &) const = default;
};

class LabJackEmulator {
public:
  explicit LabJackEmulator(float productId = 7.0f);
  ~LabJackEmulator();
  LabJackEmulator(const LabJackEmulator &) = delete;
  LabJackEmulator &operator=(const LabJackEmulator &) = delete;

  std::uint16_t port() const { return port_; }

  std::vector<ModbusRequest> log() const;
  std::vector<ModbusRequest> writes() const; // the log's writes only
  void clearLog();
  // Waits until the log holds `count` writes; false after `limit`.
  bool waitForWrites(std::size_t count, std::chrono::milliseconds limit) const;
  int connections() const;

  std::uint16_t reg(int address) const;
  void setReg(int address, std::uint16_t value);
  void setRegs(int address, std::vector<std::uint16_t> values);

  void setReplyDelay(std::chrono::milliseconds delay);
  // After `requests` more answered requests the next one closes the link unanswered.
  void dropAfter(int requests);
  // Closes the listening socket (connections are refused) or opens it again.
  void refuseConnections(bool refuse);
  // A read that touches an address in [first, last] gets the exception "illegal data address"
  // (and is logged); first > last refuses none.
  void refuseReads(int first, int last);
  // What the device does when its watchdog fires, as its watchdog settings say: DAC0 and the
  // digital lines the settings cover take their safe values; the connection stays.
  void fireWatchdog();

  static std::int64_t nowUs();

private:
  void serve();
  void openListener();
  void handle(int socket);

  _modbus *ctx_ = nullptr;
  _modbus_mapping_t *map_ = nullptr;
  std::uint16_t port_ = 0;
  int listener_ = -1;
  int wakePipe_[2] = {-1, -1};
  mutable std::mutex mutex_;
  std::vector<ModbusRequest> log_;
  std::chrono::milliseconds delay_{0};
  int dropAfter_ = -1;
  int refusedFirst_ = 1;
  int refusedLast_ = 0;
  bool refuse_ = false;
  bool refuseApplied_ = false;
  std::condition_variable applied_;
  bool stop_ = false;
  int connections_ = 0;
  std::thread thread_;
};

} // namespace tavelor::testing
