#pragma once
// A card for use without the hardware: answers 0x1C at its own base only, keeps a log of every
// access (a run of equal reads at one port folded into one entry with a count), and models the
// pump and the two valves.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "card/port_io.h"
#include "model/records.h"

namespace tavelor {

enum class AccessKind : std::uint8_t { kOutWord, kOutByte, kInByte };

struct AccessEntry {
  AccessKind kind;
  std::uint16_t port;
  std::uint16_t value;
  std::uint32_t count = 1; // > 1 only for a folded run of equal reads
  friend bool operator==(const AccessEntry &, const AccessEntry &) = default;
};

struct PumpModel {
  std::uint16_t dacCount = 0;
  double volts() const { return dacCount * 0.001221; }
  bool rotating = false;
  bool left = false;
};

class SimulatedCard final : public PortIo {
public:
  // Some minutes of a busy cycle: enough for the monitor's tail and for any test, and small
  // enough that a long run's memory stays flat.
  static constexpr std::size_t kDefaultLogCapacity = 1u << 14;
  static constexpr int kDefaultValvePositions = 10;
  // As many positions as the program's expected positions allow.
  static constexpr int kMaxValvePositions = 99;

  // `base`: where the card answers; none: no card answers anywhere.
  explicit SimulatedCard(std::optional<std::uint16_t> base = kDefaultPort,
                         std::size_t logCapacity = kDefaultLogCapacity);

  void outWord(std::uint16_t port, std::uint16_t value) override;
  void outByte(std::uint16_t port, std::uint8_t value) override;
  std::uint8_t inByte(std::uint16_t port) override;

  std::optional<std::uint16_t> base() const { return base_; }

  // The newest entries, oldest first; the oldest are dropped beyond the capacity.
  const std::deque<AccessEntry> &log() const { return log_; }
  void clearLog() { log_.clear(); }
  std::uint64_t accessCount() const { return accesses_; } // every raw access ever made

  // Called for every raw access as it happens (a read run is reported read by read).
  void setListener(std::function<void(const AccessEntry &)> listener) {
    listener_ = std::move(listener);
  }

  const PumpModel &pump() const { return pump_; }
  // A valve steps one position on each rising edge of its bit (2 or 3) written to base+1.
  int valvePosition(int valve) const;  // valve 1 or 2: 0..positions-1; 0 for any other
  std::uint64_t valvePulses(int valve) const;
  void setValvePositions(int valve, int positions); // 1..99, held to that range
  // Where the valve truly stands, 0..positions-1 (held to that range): at start, the position
  // the program expects; later, a step the valve missed.
  void setValvePosition(int valve, int position);
  std::uint8_t controlRegister() const { return control_; }

private:
  void record(AccessKind kind, std::uint16_t port, std::uint16_t value);

  std::optional<std::uint16_t> base_;
  std::size_t capacity_;
  std::deque<AccessEntry> log_;
  std::uint64_t accesses_ = 0;
  std::function<void(const AccessEntry &)> listener_;
  PumpModel pump_;
  std::uint8_t control_ = 0;
  int positions_[2] = {kDefaultValvePositions, kDefaultValvePositions};
  int position_[2] = {0, 0};
  std::uint64_t pulses_[2] = {0, 0};
};

} // namespace tavelor
