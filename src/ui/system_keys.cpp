/*
 * Drops Alt key presses before a field can act on them: refuseSystemKeys() puts a filter on the
 * field, and the filter asks isSystemKey() about every key press.
 */
#include "ui/system_keys.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

namespace tavelor {

namespace {

class SystemKeyFilter final : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() != QEvent::KeyPress || !isSystemKey(*static_cast<QKeyEvent *>(event)))
      return QObject::eventFilter(watched, event);
    // Accepted as well as filtered out: Qt offers an ignored key press to the parent widget next.
    event->accept();
    return true;
  }
};

bool isModifierKey(int key) {
  switch (key) {
  case Qt::Key_Alt:
  case Qt::Key_AltGr:
  case Qt::Key_Shift:
  case Qt::Key_Control:
  case Qt::Key_Meta:
  case Qt::Key_Super_L:
  case Qt::Key_Super_R:
  case Qt::Key_Hyper_L:
  case Qt::Key_Hyper_R:
  case Qt::Key_Mode_switch:
    return true;
  default:
    return false;
  }
}

} // namespace

bool isSystemKey(const QKeyEvent &e) {
  const Qt::KeyboardModifiers mods = e.modifiers();
  // Alt+F goes on to the check below; Ctrl+Alt+Q, which may be AltGr typing a character, is turned
  // down here.
  if (!(mods & Qt::AltModifier) || (mods & (Qt::ControlModifier | Qt::GroupSwitchModifier)))
    return false;
  // Alt itself, and the other modifiers pressed while it is held, type nothing; the menu bar
  // may want them.
  return !isModifierKey(e.key());
}

void refuseSystemKeys(QWidget *field) { field->installEventFilter(new SystemKeyFilter(field)); }

} // namespace tavelor
