#pragma once
// The rules every card access sequence of the program keeps, checked access by access:
//   - a DAC word is 0..4095 and never inside a valve pulse;
//   - a control byte has bits 4 to 7 clear;
//   - the control byte right after a DAC word (the output write) has no valve bit;
//   - any other control byte raises a valve pulse, keeping the pump bits of the last output
//     write, or ends one after exactly 1001 reads of the control port, dropping both valve
//     bits and nothing else;
//   - a read outside a pulse is a probe, never of the control port.
// With a base address, words go to the base and control bytes to the port above it.
// Used by the fuzz targets, the soak test and the window tests alike.
#include <cstdint>
#include <optional>
#include <string>

namespace tavelor::testing {

class CardRules {
public:
  explicit CardRules(std::optional<std::uint16_t> base = std::nullopt) : base_(base) {
    // The port above the base, as the card counts it: 16 bits, so FFFF's is 0.
    if (base)
      control_ = static_cast<std::uint16_t>(*base + 1);
  }

  void outWord(std::uint16_t port, std::uint16_t value) {
    expect(!pulsing_, "DAC word inside a valve pulse");
    expect(!base_ || port == *base_, "DAC word to the wrong port");
    expect(value <= 4095, "DAC count above 4095");
    dac_ = value;
    afterWord_ = true;
  }

  void outByte(std::uint16_t port, std::uint8_t value) {
    expect(!control_ || port == *control_, "control byte to the wrong port");
    expect((value & 0xF0) == 0, "control bits 4 to 7 set");
    if (afterWord_) {
      expect((value & 0x0C) == 0, "valve bit set in an output write");
      latch_ = value;
    } else if (pulsing_) {
      expect(reads_ == kPulseReads, "valve pulse without exactly 1001 reads");
      expect(value == (raised_ & 0xF3), "valve pulse not ended by dropping both valve bits");
      pulsing_ = false;
      latch_ = value;
      ++pulses_;
    } else {
      expect((value & 0x03) == (latch_ & 0x03), "valve pulse changed the pump bits");
      raised_ = value;
      reads_ = 0;
      pulsing_ = true;
    }
    afterWord_ = false;
  }

  void inByte(std::uint16_t port, std::uint32_t count = 1) {
    afterWord_ = false;
    if (pulsing_) {
      expect(!control_ || port == *control_, "read of another port inside a valve pulse");
      reads_ += count;
    } else {
      expect(!control_ || port != *control_, "read of the control port outside a valve pulse");
    }
  }

  // No pulse left open.
  bool idle() const { return !pulsing_; }
  std::uint16_t dac() const { return dac_; }
  std::uint8_t raised() const { return raised_; } // the control byte of the last pulse
  std::uint64_t pulses() const { return pulses_; }
  std::uint64_t faults() const { return faults_; }
  const std::string &firstFault() const { return firstFault_; }

private:
  static constexpr std::uint32_t kPulseReads = 1001;

  void expect(bool ok, const char *what) {
    if (!ok) [[unlikely]] {
      if (faults_++ == 0)
        firstFault_ = what;
    }
  }

  std::optional<std::uint16_t> base_;
  std::optional<std::uint16_t> control_;
  bool afterWord_ = false;
  bool pulsing_ = false;
  std::uint32_t reads_ = 0;
  std::uint16_t dac_ = 0;
  std::uint8_t latch_ = 0;
  std::uint8_t raised_ = 0;
  std::uint64_t pulses_ = 0;
  std::uint64_t faults_ = 0;
  std::string firstFault_;
};

} // namespace tavelor::testing
