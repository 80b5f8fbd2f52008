#include "ui/radio_group.h"

namespace tavelor {

RadioGroup::RadioGroup(int id, QWidget *parent) : QGroupBox(parent), id_(id) {}

void RadioGroup::addRadio(QRadioButton *r, int radioId) {
  if (r == nullptr || member(radioId) != nullptr)
    return;
  if (r->parentWidget() == nullptr)
    r->setParent(this);
  // Qt's own exclusivity could neither clear both radios nor report each change once.
  r->setAutoExclusive(false);
  members_.push_back({radioId, r});
  connect(r, &QAbstractButton::clicked, this, [this, radioId] { onClicked(radioId); });
}

const QRadioButton *RadioGroup::radio(int radioId) const { return member(radioId); }

QRadioButton *RadioGroup::member(int radioId) const {
  for (const Member &m : members_)
    if (m.id == radioId)
      return m.button;
  return nullptr;
}

void RadioGroup::setRadioChecked(int radioId, bool checked) {
  if (QRadioButton *r = member(radioId))
    r->setChecked(checked);
}

void RadioGroup::onClicked(int radioId) {
  // A click on a checked radio has just toggled it off (its auto-exclusive check is off):
  // a click always leaves the clicked radio checked and its partners clear.
  for (const Member &m : members_)
    setRadioChecked(m.id, m.id == radioId);
  emit radioClicked(radioId);
}

} // namespace tavelor
