#include "ui/position_field.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>

#include "ui/tool_window.h"

namespace tavelor {

PositionField::PositionField(ToolWindow &window, const QString &name) : window_(window) {
  setObjectName(name);
  // Tab and the keys never land here by themselves; a click does (see startEdit).
  setFocusPolicy(Qt::NoFocus);
  // A typed number counts at Enter, not digit by digit.
  setKeyboardTracking(false);
  installEventFilter(this);
  lineEdit()->installEventFilter(this);
}

void PositionField::follow(int position, int positions) {
  if (positions != maximum())
    setMaximum(positions);
  if (editing_ || position == followed_)
    return;
  followed_ = position;
  const QSignalBlocker quiet(this);
  setValue(position);
}

bool PositionField::eventFilter(QObject *watched, QEvent *event) {
  // The text and the arrows alike: any click means the operator works the field.
  if (event->type() == QEvent::MouseButtonPress && !editing_ &&
      (watched == this || watched == lineEdit())) {
    startEdit();
    // The first click in the text keeps the whole number selected, so typing replaces it; a
    // click on an arrow steps as usual.
    if (watched == lineEdit())
      return true;
  }
  return QSpinBox::eventFilter(watched, event);
}

void PositionField::startEdit() {
  editing_ = true;
  window_.takeKeys();
  setFocus(Qt::MouseFocusReason);
}

void PositionField::finishEdit() {
  if (!editing_)
    return;
  editing_ = false;
  clearFocus();
  window_.giveKeysBack();
}

int PositionField::takeValue() {
  interpretText();
  finishEdit();
  return value();
}

void PositionField::keyPressEvent(QKeyEvent *event) {
  switch (event->key()) {
  case Qt::Key_Return:
  case Qt::Key_Enter:
    interpretText();
    emit entered();
    finishEdit();
    return;
  case Qt::Key_Escape: {
    const QSignalBlocker quiet(this);
    if (followed_ >= 0)
      setValue(followed_);
    finishEdit();
    return;
  }
  default:
    QSpinBox::keyPressEvent(event);
  }
}

void PositionField::focusInEvent(QFocusEvent *event) {
  QSpinBox::focusInEvent(event);
  // The focus comes once the window is active, which may be later than the click.
  if (editing_)
    selectAll(); // a typed number replaces the one shown
}

void PositionField::focusOutEvent(QFocusEvent *event) {
  QSpinBox::focusOutEvent(event);
  finishEdit(); // the operator has left it: the main window, another window
}

} // namespace tavelor
