#pragma once
// The card's base address: the operator picks one of eight addresses, sees whether a card
// answers there (at once on the ports; a card over the network answers later and the status
// line keeps its text until then), and OK makes it the process-wide port address.
#include <array>
#include <cstdint>
#include <map>
#include <optional>

#include "card/card_addresses.h"
#include "card/card_prober.h"
#include "card/interface_card.h"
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
  AddressDialog(InterfaceCard &card, CardProber &prober, QWidget *owner);

  std::uint16_t chosenAddress() const { return chosenAddress_; }
  // What the dialog's last answered probe of `address` found; nothing when it did not probe
  // there or the answer has not come.
  std::optional<bool> probeResult(std::uint16_t address) const;

protected:
  void setupDialog() override;
  void controlNotified(int id) override;
  // Takes the chosen address without a test: also while the card there is not ready.
  void ok() override;

private:
  void showProbe(std::uint16_t address);
  void takeProbe(std::uint16_t address, bool answers);

  InterfaceCard &card_;
  CardProber &prober_;
  std::uint16_t chosenAddress_ = 0;
  std::map<std::uint16_t, bool> probes_;
};

} // namespace tavelor
