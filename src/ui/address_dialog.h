#pragma once
// The card's base address: the operator picks one of eight addresses and sees whether a card
// answers there (at once on the ports; a card over the network answers later and the status
// line keeps its text until then); OK takes the address picked.  The dialog only asks: each
// pick goes to whoever opened it, which probes and tells the status line what it found.
#include <array>
#include <cstdint>
#include <functional>

#include "card/card_addresses.h"
#include "ui/dialog_template.h"

namespace tavelor {

struct AddressEntry {
  std::uint16_t address;
  const char *label;
};

// In the order the list shows them; not sorted.
inline constexpr std::array<AddressEntry, 8> kAddressTable = {{
    {0x222, "$222"},
    {0x22A, "$22A"},
    {0x232, "$232"},
    {0x23A, "$23A"},
    {0x242, "$242"},
    {0x24A, "$24A"},
    {0x282, "$282"},
    {0x28A, "$28A"},
}};
// The real ports open only at the card's addresses: the list offers exactly those.
static_assert([] {
  for (std::size_t i = 0; i < kAddressTable.size(); ++i)
    if (kAddressTable[i].address != kCardAddresses[i])
      return false;
  return kAddressTable.size() == kCardAddresses.size();
}());

class AddressDialog : public TemplateDialog {
  Q_OBJECT

public:
  using Picked = std::function<void(std::uint16_t address)>;
  // Opens on `current`; `picked` hears the address shown, at the start and after each choice.
  AddressDialog(std::uint16_t current, Picked picked, QWidget *owner);

  std::uint16_t chosenAddress() const { return chosenAddress_; }
  // The status line for the address last picked.
  void showStatus(bool answers);

protected:
  void setupDialog() override;
  void controlNotified(int id) override;

private:
  std::uint16_t current_;
  Picked picked_;
  std::uint16_t chosenAddress_ = 0;
};

} // namespace tavelor
