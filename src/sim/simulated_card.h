#pragma once
// A card for use without the hardware: answers 0x1C at its own base only, keeps a log of every
// access (a run of equal reads at one port folded into one entry with a count), and models the
// pump and the two valves.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "card/access_entry.h"
#include "card/card_outputs.h"
#include "card/port_io.h"
#include "model/records.h"

namespace tavelor {

class SimulatedCard final : public PortIo {
public:
  // Some minutes of a busy cycle: enough for the monitor's tail and for any test, and small
  // enough that a long run's memory stays flat.
  static constexpr std::size_t kDefaultLogCapacity = 1u << 14;
  static constexpr int kDefaultValvePositions = CardOutputs::kDefaultValvePositions;
  static constexpr int kMaxValvePositions = CardOutputs::kMaxValvePositions;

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

  const PumpModel &pump() const { return outputs_.pump(); }
  // A valve steps one position on each rising edge of its bit (2 or 3) written to base+1.
  int valvePosition(int valve) const { return outputs_.valvePosition(valve); }
  std::uint64_t valvePulses(int valve) const { return outputs_.valvePulses(valve); }
  void setValvePositions(int valve, int positions) { outputs_.setValvePositions(valve, positions); }
  // Where the valve truly stands, 0..positions-1 (held to that range): at start, the position
  // the program expects; later, a step the valve missed.
  void setValvePosition(int valve, int position) { outputs_.setValvePosition(valve, position); }
  std::uint8_t controlRegister() const { return outputs_.controlRegister(); }
  // The pump and the valves as the card holds them, for the card monitor to show and set.
  CardOutputs &outputs() { return outputs_; }

private:
  void record(AccessKind kind, std::uint16_t port, std::uint16_t value);

  std::optional<std::uint16_t> base_;
  std::size_t capacity_;
  std::deque<AccessEntry> log_;
  std::uint64_t accesses_ = 0;
  std::function<void(const AccessEntry &)> listener_;
  CardOutputs outputs_;
};

} // namespace tavelor
