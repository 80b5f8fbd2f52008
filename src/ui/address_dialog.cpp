#include "ui/address_dialog.h"

#include <QComboBox>
#include <QLabel>

#include <utility>

namespace tavelor {
namespace {

const QString kReady = QStringLiteral("interface OK");
const QString kNotReady = QStringLiteral("not ready");

} // namespace

AddressDialog::AddressDialog(std::uint16_t current, Picked picked, QWidget *owner)
    : TemplateDialog(*dialogTemplate(kAddressTemplate), owner), current_(current),
      picked_(std::move(picked)) {}

void AddressDialog::setupDialog() {
  chosenAddress_ = current_;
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
  picked_(current_);
}

void AddressDialog::controlNotified(int id) {
  if (id != dialog_id::kAddressList)
    return;
  auto *list = static_cast<QComboBox *>(control(dialog_id::kAddressList));
  const int index = list->currentIndex();
  if (index < 0 || index >= static_cast<int>(kAddressTable.size()))
    return;
  chosenAddress_ = kAddressTable[static_cast<std::size_t>(index)].address;
  picked_(chosenAddress_);
}

void AddressDialog::showStatus(bool answers) {
  static_cast<QLabel *>(control(dialog_id::kAddressStatus))->setText(answers ? kReady : kNotReady);
}

} // namespace tavelor
