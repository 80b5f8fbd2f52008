#pragma once
// What the card's outputs do with the writes that reach it at its base: the pump's DAC count,
// rotation and direction from base and base+1, and the two stepping valves, each of which
// steps one position on each rising edge of its bit (2 or 3) written to base+1.
#include <cstdint>

namespace tavelor {

struct PumpModel {
  std::uint16_t dacCount = 0;
  double volts() const { return dacCount * 0.001221; }
  bool rotating = false;
  bool left = false;
};

class CardOutputs {
public:
  static constexpr int kDefaultValvePositions = 10;
  // As many positions as the program's expected positions allow.
  static constexpr int kMaxValvePositions = 99;

  void writeDac(std::uint16_t value);
  // The control register's new byte; returns the valves that stepped (bit 0: valve 1, bit 1:
  // valve 2).
  unsigned writeControl(std::uint8_t value);

  const PumpModel &pump() const { return pump_; }
  std::uint8_t controlRegister() const { return control_; }
  int valvePosition(int valve) const;  // valve 1 or 2: 0..positions-1; 0 for any other
  int valvePositions(int valve) const; // valve 1 or 2: 1..99; 0 for any other
  std::uint64_t valvePulses(int valve) const;
  void setValvePositions(int valve, int positions); // 1..99, held to that range
  // Where the valve truly stands, 0..positions-1 (held to that range).
  void setValvePosition(int valve, int position);

private:
  PumpModel pump_;
  std::uint8_t control_ = 0;
  int positions_[2] = {kDefaultValvePositions, kDefaultValvePositions};
  int position_[2] = {0, 0};
  std::uint64_t pulses_[2] = {0, 0};
};

} // namespace tavelor
