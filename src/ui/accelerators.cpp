#include "ui/accelerators.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QWidget>

namespace tavelor {

AcceleratorFilter::AcceleratorFilter(QWidget *mainWindow, const std::vector<AcceleratorDef> &table)
    : QObject(mainWindow), mainWindow_(mainWindow), table_(table) {
  qApp->installEventFilter(this);
}

AcceleratorFilter::~AcceleratorFilter() {
  if (qApp != nullptr)
    qApp->removeEventFilter(this);
}

int AcceleratorFilter::match(const QKeyEvent &e) const {
  // An entry holds when its key is pressed with exactly its modifiers: Shift+F9 is no F9.
  const Qt::KeyboardModifiers held = e.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier |
                                                      Qt::AltModifier | Qt::MetaModifier);
  for (const AcceleratorDef &def : table_) {
    const Qt::KeyboardModifiers wanted = def.ctrl ? Qt::ControlModifier : Qt::NoModifier;
    if (e.key() == def.key && held == wanted)
      return def.command;
  }
  return 0;
}

bool AcceleratorFilter::ownsTarget(QObject *watched) const {
  auto *w = qobject_cast<QWidget *>(watched);
  return w != nullptr && mainWindow_ != nullptr && w->window() == mainWindow_;
}

bool AcceleratorFilter::eventFilter(QObject *watched, QEvent *event) {
  const QEvent::Type type = event->type();
  if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride) || !ownsTarget(watched))
    return false;
  auto *key = static_cast<QKeyEvent *>(event);

  // A modal dialog's own loop runs then, and the window's keys do not act.
  if (QApplication::activeModalWidget() == nullptr) {
    if (const int id = match(*key)) {
      // Claiming the shortcut override keeps the key from any shortcut; the press that
      // follows is the command and goes no further, not even to a focused edit field.
      key->accept();
      if (type == QEvent::KeyPress)
        emit command(id);
      return true;
    }
  }
  if (type != QEvent::KeyPress)
    return false;

  switch (key->key()) {
  case Qt::Key_Tab:
  case Qt::Key_Backtab: {
    auto *text = qobject_cast<QPlainTextEdit *>(watched);
    if (text != nullptr && !text->tabChangesFocus() && !text->isReadOnly())
      return false; // a character of the text
    key->accept();
    return true;
  }
  case Qt::Key_Left:
  case Qt::Key_Right:
  case Qt::Key_Up:
  case Qt::Key_Down:
    if (qobject_cast<QAbstractButton *>(watched) != nullptr) {
      key->accept();
      return true;
    }
    return false;
  default:
    return false;
  }
}

} // namespace tavelor
