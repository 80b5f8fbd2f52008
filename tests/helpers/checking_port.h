#pragma once
// A card that keeps no log and checks every access against the card's rules as it comes,
// cheaply enough for millions of ticks; it answers the identification byte at its base.
#include "card/port_io.h"
#include "helpers/card_rules.h"

namespace tavelor::testing {

class CheckingPort final : public PortIo {
public:
  explicit CheckingPort(std::uint16_t base) : base_(base), rules_(base) {}

  void outWord(std::uint16_t port, std::uint16_t value) override { rules_.outWord(port, value); }
  void outByte(std::uint16_t port, std::uint8_t value) override { rules_.outByte(port, value); }
  std::uint8_t inByte(std::uint16_t port) override {
    rules_.inByte(port);
    return port == base_ && rules_.idle() ? 0x1C : 0xFF;
  }

  const CardRules &rules() const { return rules_; }

private:
  std::uint16_t base_;
  CardRules rules_;
};

} // namespace tavelor::testing
