/*
 * Shows one line of text in a label that can repaint without its parent. showText() asks face_ for
 * a copy of the parent's background and makes the label opaque if there is one; paintEvent() lays
 * that copy down before QLabel draws the text. Whatever makes the copy stale goes through
 * seeThrough(), which drops the copy and the opaque mark together, so the parent paints beneath
 * until the next changed text.
 */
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
  if (widest.isEmpty())
    return;
  setText(widest);
  // The size is measured with the widest text in place, and stays fixed when the text is cleared
  // again.
  setFixedSize(sizeHint());
  setText(QString());
}

// Never shrinks the label: at 120 wide with a text that needs 95 it stays at 120, and at 80 it
// grows to 95.
void ReadOut::settle() { setFixedSize(size().expandedTo(sizeHint())); }

void ReadOut::unsettle() {
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void ReadOut::showText(const QString &text) {
  if (text == this->text())
    return;
  // Opaque only once the copy is there: until then the parent paints beneath, as for any label.
  if (parentWidget() != watchedParent_) {
    // The label may have been put under another parent since the last text, so the filter that
    // watches for the parent's resize moves along.
    if (watchedParent_ != nullptr)
      watchedParent_->removeEventFilter(this);
    watchedParent_ = parentWidget();
    if (watchedParent_ != nullptr)
      watchedParent_->installEventFilter(this);
  }
  setAttribute(Qt::WA_OpaquePaintEvent, face_.keep(*this));
  const bool wider = fontMetrics().horizontalAdvance(text) > contentsRect().width() - 2 * margin();
  setText(text);
  // The label grows but does not shrink back for a shorter text. The resize this causes drops the
  // copy just taken, and the next new text takes another.
  if (wider)
    setFixedWidth(std::max(width(), sizeHint().width()));
}

void ReadOut::paintEvent(QPaintEvent *event) {
  // An opaque widget must fill its whole area itself, as Qt paints nothing beneath it.
  if (testAttribute(Qt::WA_OpaquePaintEvent)) {
    QPainter p(this);
    face_.paint(p, *this, event->rect());
  }
  QLabel::paintEvent(event);
}

void ReadOut::seeThrough() {
  face_.drop();
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void ReadOut::changeEvent(QEvent *event) {
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
    seeThrough();
  QLabel::changeEvent(event);
}

void ReadOut::moveEvent(QMoveEvent *event) {
  seeThrough();
  QLabel::moveEvent(event);
}

void ReadOut::resizeEvent(QResizeEvent *event) {
  seeThrough();
  QLabel::resizeEvent(event);
}

// A parent of another size may paint another face beneath (a frame drawn to its size).
bool ReadOut::eventFilter(QObject *watched, QEvent *event) {
  if (watched == watchedParent_ && event->type() == QEvent::Resize)
    seeThrough();
  return QLabel::eventFilter(watched, event);
}

} // namespace tavelor
