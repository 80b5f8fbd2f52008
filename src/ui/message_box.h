#pragma once
// A modal message with one OK button.
#include <QMessageBox>
#include <QString>

class QWidget;

namespace tavelor {

// Shows `text` plainly, waits for OK and returns the button pressed (QMessageBox::Ok; the
// box has no other). Without an owner the box has none and holds the whole application; an
// empty caption gives the application's name as the title.
int showMessageBox(QWidget *owner, const QString &caption, const QString &text,
                   QMessageBox::Icon icon);

} // namespace tavelor
