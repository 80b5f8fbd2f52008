/*
 * Builds an application-modal message box with a single OK button and blocks until it is closed.
 */
#include "ui/message_box.h"

#include <QGuiApplication>

namespace tavelor {

int showMessageBox(QWidget *owner, const QString &caption, const QString &text,
                   QMessageBox::Icon icon) {
  const QString title = caption.isEmpty() ? QGuiApplication::applicationDisplayName() : caption;
  QMessageBox box(icon, title, text, QMessageBox::Ok, owner);
  // Without this Qt guesses the format, and a text that looks like markup would be shown as rich
  // text.
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.setDefaultButton(QMessageBox::Ok);
  // Esc and the close button count as OK too.
  box.setEscapeButton(QMessageBox::Ok);
  return box.exec();
}

} // namespace tavelor
