#include "ui/radio_group.h"

namespace tavelor {

RadioGroup::RadioGroup(int id, QWidget *parent) : QGroupBox(parent), id_(id) {}

void RadioGroup::addRadio(QRadioButton *r, int radioId) {
  if (r == nullptr || radio(radioId) != nullptr)
    return;
  if (r->parentWidget() == nullptr)
    r->setParent(this);
  // Qt's own exclusivity could neither clear both radios nor report each change once.
  r->setAutoExclusive(false);
  members_.push_back({radioId, r});
  connect(r, &QAbstractButton::clicked, this, [this, radioId] { onClicked(radioId); });
}

QRadioButton *RadioGroup::radio(int radioId) const {
  for (const Member &m : members_)
    if (m.id == radioId)
      return m.button;
  return nullptr;
}

void RadioGroup::setRadioChecked(int radioId, bool checked) {
  QRadioButton *r = radio(radioId);
  if (r == nullptr)
    return;
  r->setChecked(checked);
  emit groupCommand(id_);
}

void RadioGroup::onClicked(int radioId) {
  // A click on a checked radio has just toggled it off (its auto-exclusive check is off):
  // a click always leaves the clicked radio checked and its partners clear.
  for (const Member &m : members_)
    if (m.button)
      m.button->setChecked(m.id == radioId);
  emit radioClicked(radioId);
  emit groupCommand(id_);
}

} // namespace tavelor
