#include "ui/read_out.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace tavelor {

ReadOut::ReadOut(const QString &name, const QString &widest) {
  setObjectName(name);
  setTextFormat(Qt::PlainText);
  setTextInteractionFlags(Qt::NoTextInteraction);
  setText(widest);
  setFixedSize(sizeHint());
  setText(QString());
}

void ReadOut::showText(const QString &text) {
  if (text == this->text())
    return;
  // Opaque only once the copy is there: until then the parent paints beneath, as for any label.
  setAttribute(Qt::WA_OpaquePaintEvent, face_.keep(*this));
  const bool wider = fontMetrics().horizontalAdvance(text) > contentsRect().width() - 2 * margin();
  setText(text);
  if (wider)
    setFixedWidth(std::max(width(), sizeHint().width()));
}

void ReadOut::paintEvent(QPaintEvent *event) {
  if (testAttribute(Qt::WA_OpaquePaintEvent)) {
    QPainter p(this);
    face_.paint(p, *this, event->rect());
  }
  QLabel::paintEvent(event);
}

void ReadOut::changeEvent(QEvent *event) {
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
    face_.drop();
    setAttribute(Qt::WA_OpaquePaintEvent, false);
  }
  QLabel::changeEvent(event);
}

} // namespace tavelor
