#pragma once
// The card on a Modbus device.  The card's accesses keep their meaning: the DAC word sets the
// analog output to n x 5 / 4095 V, the control byte sets four lines, and a read is the probe,
// at whatever address, since the address means nothing to the device.  Only the reads at the
// port of the last control byte are a valve pulse's: they are answered here and never sent;
// the valve's line instead stays high at least `valveHigh` as the device saw it.
//
// A worker thread owns the connection.  The accesses queue their writes in order and return
// at once, so a slow or absent device never holds a tick; only the probe as a port read waits,
// briefly, for the device's answer, and inByteLater asks without waiting.  A value equal to
// the last one queued is not sent again.
//
// On every connect the device is identified (and nothing written before), its outputs made
// safe and its watchdog set, and then the outputs the program wants are sent, without any
// valve pulse.  The keep-alive read goes out whenever `keepAlive` passed without one.  A
// request that fails or has no reply within `reply` loses the link, and so does a write
// queued for `backlog`, and so does a silence as long as the device's watchdog waits (the
// program was stopped, say): the device has set its safe outputs by then although the
// connection survived.  The worker reconnects after `firstBackoff`, doubling to
// `lastBackoff`, and every reconnect starts again from the safe state.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "card/modbus_device.h"
#include "card/port_io.h"

namespace tavelor {

enum class LinkChange {
  kUp,          // connected and identified (also after a loss)
  kLost,        // a connected link failed
  kUnreachable, // the first attempt since start or since the last loss failed
  kNote,        // something worth one line, the link unchanged
};

struct LinkEvent {
  LinkChange change;
  std::string line; // one line for standard error, without the newline
};

// How long the card waits for what; the tests shorten them.
struct CardTiming {
  std::chrono::milliseconds reply{250};
  std::chrono::milliseconds firstBackoff{100};
  std::chrono::milliseconds lastBackoff{10000};
  std::chrono::milliseconds keepAlive{400};
  std::chrono::microseconds valveHigh{1000};
  std::chrono::milliseconds probeWait{3000}; // a slow device's whole connect and the reads
  std::chrono::milliseconds drainOnClose{1000};
  // A write queued longer than this means the device cannot keep up: the link counts as lost
  // rather than let valve steps arrive ever later.
  std::chrono::milliseconds backlog{5000};
  // The clock the silence between requests is measured on; the tests stop the program with it.
  std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;
};

class ModbusCardIo : public PortIo {
public:
  // Called on the worker thread.
  using Listener = std::function<void(const LinkEvent &)>;

  ModbusCardIo(std::unique_ptr<ModbusDevice> device, Listener listener = {},
               CardTiming timing = CardTiming());
  ~ModbusCardIo() override; // sends what is queued (for a second at most), then closes
  ModbusCardIo(const ModbusCardIo &) = delete;
  ModbusCardIo &operator=(const ModbusCardIo &) = delete;

  void outWord(std::uint16_t port, std::uint16_t value) override;
  void outByte(std::uint16_t port, std::uint8_t value) override;
  std::uint8_t inByte(std::uint16_t port) override;
  // The read of `port` without waiting: `answer` gets the byte once, on the worker thread (at
  // once for the control port), 0xFF when the link fails first.  Not at all when the card is
  // gone first.
  void inByteLater(std::uint16_t port, std::function<void(std::uint8_t)> answer);
  // How long a probe may take: a slow device's whole connect and the reads.
  std::chrono::milliseconds probeWait() const { return probeWait_; }

  bool linkUp() const;
  // Waits until the link is up with nothing left to send; false when `limit` passes first.
  bool waitSettled(std::chrono::milliseconds limit);

private:
  struct Item;
  class Worker;

  void queueOutput(bool dac, std::uint16_t value);
  void queueProbe(std::function<void(std::uint8_t)> reply);
  // The control port's reads are a valve pulse's: answered with the lines wanted.
  std::optional<std::uint8_t> controlPortAnswer(std::uint16_t port) const;

  const std::chrono::milliseconds probeWait_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;    // the worker: new item, probe, stop
  std::condition_variable settled_; // waitSettled
  std::deque<std::shared_ptr<Item>> queue_;
  // The outputs last asked for: what the device holds once the queue is sent.
  std::uint16_t wantedDac_ = 0;
  std::uint8_t wantedLines_ = 0;
  std::optional<std::uint16_t> controlPort_;
  bool up_ = false;
  bool busy_ = false;
  bool probeWaiting_ = false;
  bool stop_ = false;
  std::unique_ptr<Worker> worker_;
  std::thread thread_;
};

} // namespace tavelor
