#include "ui/address_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>

namespace tavelor {
namespace {

const QString kReady = QStringLiteral("interface OK");
const QString kNotReady = QStringLiteral("not ready");

} // namespace

AddressDialog::AddressDialog(InterfaceCard &card, CardProber &prober, QWidget *owner)
    : TemplateDialog(*dialogTemplate(kAddressTemplate), owner), card_(card), prober_(prober) {}

void AddressDialog::setupDialog() {
  chosenAddress_ = card_.portAddress();
  // An address outside the table opens on the first entry but stays chosen until the list
  // reports something.
  int selection = 0;
  auto *list = static_cast<QComboBox *>(control(dialog_id::kAddressList));
  for (std::size_t i = 0; i < kAddressTable.size(); ++i) {
    if (kAddressTable[i].address == chosenAddress_)
      selection = static_cast<int>(i);
    list->addItem(QString::fromLatin1(kAddressTable[i].label));
  }
  list->setCurrentIndex(selection);
  // The template's "Text" is narrower than what the status line shows.
  fitStatic(static_cast<QLabel *>(control(dialog_id::kAddressStatus)), {kReady, kNotReady});
  showProbe(card_.portAddress());
}

void AddressDialog::controlNotified(int id) {
  if (id != dialog_id::kAddressList)
    return;
  auto *list = static_cast<QComboBox *>(control(dialog_id::kAddressList));
  const int index = list->currentIndex();
  if (index < 0 || index >= static_cast<int>(kAddressTable.size()))
    return;
  chosenAddress_ = kAddressTable[static_cast<std::size_t>(index)].address;
  showProbe(chosenAddress_);
}

void AddressDialog::ok() {
  card_.setPortAddress(chosenAddress_);
  TemplateDialog::ok();
}

std::optional<bool> AddressDialog::probeResult(std::uint16_t address) const {
  const auto found = probes_.find(address);
  if (found == probes_.end())
    return std::nullopt;
  return found->second;
}

void AddressDialog::showProbe(std::uint16_t address) {
  prober_.probe(address, [dialog = QPointer<AddressDialog>(this), address](bool answers) {
    if (dialog)
      dialog->takeProbe(address, answers);
  });
}

void AddressDialog::takeProbe(std::uint16_t address, bool answers) {
  probes_[address] = answers;
  // A late answer for an address no longer chosen would describe the wrong one.
  if (address == chosenAddress_)
    static_cast<QLabel *>(control(dialog_id::kAddressStatus))
        ->setText(answers ? kReady : kNotReady);
}

} // namespace tavelor
