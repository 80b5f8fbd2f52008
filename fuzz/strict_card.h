#pragma once
// A card for the fuzz targets that stops the run at the first access the program must never
// make: a DAC count above 4095, a control byte with bits 4 to 7, a valve bit outside a pulse,
// a pulse of other than 1001 reads.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "card/interface_card.h"
#include "card/port_io.h"

namespace tavelor::fuzz {

class StrictCard final : public PortIo {
public:
  explicit StrictCard(std::uint16_t base) : base_(base) {}

  void outWord(std::uint16_t port, std::uint16_t value) override {
    require(!pulsing_ && port == base_ && value <= kMaxDacCount, "DAC word");
    afterWord_ = true;
  }
  // After the DAC word comes the control byte of applyOutputs; any other control byte starts
  // or ends a valve pulse.
  void outByte(std::uint16_t port, std::uint8_t value) override {
    require(port == controlPort() && (value & 0xF0) == 0, "control byte");
    if (afterWord_) {
      require((value & 0x0C) == 0, "valve bit outside a pulse");
    } else if (pulsing_) {
      require(reads_ == kPulseReads && (value & 0x0C) == 0, "end of the pulse");
      pulsing_ = false;
    } else {
      pulsing_ = true;
      reads_ = 0;
    }
    afterWord_ = false;
  }
  std::uint8_t inByte(std::uint16_t port) override {
    afterWord_ = false;
    if (pulsing_) {
      require(port == controlPort(), "read during the pulse");
      ++reads_;
      return 0xFF;
    }
    return port == base_ ? kCardIdentification : 0xFF;
  }

  bool idle() const { return !pulsing_; }

private:
  std::uint16_t controlPort() const { return static_cast<std::uint16_t>(base_ + 1); }
  static void require(bool ok, const char *what) {
    if (!ok) {
      std::fprintf(stderr, "card rule broken: %s\n", what);
      std::abort();
    }
  }

  std::uint16_t base_;
  bool afterWord_ = false;
  bool pulsing_ = false;
  int reads_ = 0;
};

} // namespace tavelor::fuzz
