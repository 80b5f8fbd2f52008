#include "ui/command_menu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "model/ids.h"

namespace tavelor {

CommandMenu::CommandMenu(QMenuBar *bar, const std::vector<MenuPopupDef> &defs, QObject *parent)
    : QObject(parent) {
  // The bar belongs to the window, also on desktops that would move it elsewhere.
  bar->setNativeMenuBar(false);
  for (const MenuPopupDef &popupDef : defs) {
    QMenu *menu = bar->addMenu(QString::fromLatin1(popupDef.title));
    popups_.push_back(menu);
    for (const MenuItemDef &item : popupDef.items) {
      if (item.text == nullptr)
        menu->addSeparator();
      else
        addItem(menu, item.id, QString::fromLatin1(item.text), nullptr);
    }
  }
}

bool carriesCheckMark(int id) {
  switch (id) {
  case id::kRotatingStart:
  case id::kRotatingStop:
  case id::kLeftDirection:
  case id::kRightDirection:
  case id::kOutputVoltage:
  case id::kPumpSpeed:
  case id::kVolumePerMinute:
    return true;
  default:
    return id >= id::kMethodEntryLast && id <= id::kMethodEntryFirst;
  }
}

QAction *CommandMenu::addItem(QMenu *menu, int id, const QString &text, QAction *before) {
  auto *a = new QAction(text, menu);
  // The style draws a box beside every checkable item, also while it is unchecked.
  a->setCheckable(carriesCheckMark(id));
  menu->insertAction(before, a);
  items_[id] = {a, menu};
  connect(a, &QAction::triggered, this, [this, a, id](bool checked) {
    // Triggering has just toggled the check; put it back, the command's handler decides.
    if (a->isCheckable())
      a->setChecked(!checked);
    emit command(id);
  });
  return a;
}

QAction *CommandMenu::action(int id) const {
  const auto it = items_.find(id);
  return it == items_.end() ? nullptr : it->second.action;
}

void CommandMenu::setChecked(int id, bool checked) {
  if (QAction *a = action(id))
    a->setChecked(checked);
}

bool CommandMenu::isChecked(int id) const {
  const QAction *a = action(id);
  return a != nullptr && a->isChecked();
}

void CommandMenu::setText(int id, const QString &text) {
  if (QAction *a = action(id))
    a->setText(text);
}

QString CommandMenu::text(int id) const {
  const QAction *a = action(id);
  return a == nullptr ? QString() : a->text();
}

bool CommandMenu::insertBefore(int newId, int beforeId, const QString &text) {
  const auto before = items_.find(beforeId);
  if (before == items_.end() || items_.count(newId) != 0)
    return false;
  addItem(before->second.menu, newId, text, before->second.action);
  return true;
}

void CommandMenu::remove(int id) {
  const auto it = items_.find(id);
  if (it == items_.end())
    return;
  QAction *a = it->second.action;
  it->second.menu->removeAction(a);
  items_.erase(it);
  // The item may be removed by the handler of its own command, while it is still signalling.
  a->disconnect(this);
  a->deleteLater();
}

QMenu *CommandMenu::popup(const QString &title) const {
  for (QMenu *m : popups_)
    if (m->title() == title)
      return m;
  return nullptr;
}

QMenu *CommandMenu::popup(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= popups_.size())
    return nullptr;
  return popups_[static_cast<std::size_t>(index)];
}

} // namespace tavelor
