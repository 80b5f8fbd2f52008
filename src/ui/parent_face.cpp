/*
 * Keeps a pixel copy of the parent's background under one child, together with the child's
 * geometry when it was taken. keep() renders the copy and paint() draws from it for as long as
 * fits() finds the child still at that place and size.
 */
#include "ui/parent_face.h"

#include <QPainter>
#include <QPalette>
#include <QWidget>

namespace tavelor {

bool ParentFace::fits(const QWidget &child) const {
  return child.parentWidget() && !pixels_.isNull() && child.geometry() == at_;
}

bool ParentFace::keep(const QWidget &child) {
  QWidget *parent = child.parentWidget();
  if (!parent || !child.isVisible())
    return false;
  if (fits(child))
    return true;
  at_ = child.geometry();
  const qreal dpr = child.devicePixelRatio();
  pixels_ = QPixmap(child.size() * dpr);
  pixels_.setDevicePixelRatio(dpr);
  pixels_.fill(child.palette().window().color());
  // Without the DrawChildren flag the parent paints no child, so the child itself does not end up
  // in its own background. The region is in the parent's coordinates and lands at the pixmap's
  // origin.
  parent->render(&pixels_, QPoint(), QRegion(at_), QWidget::DrawWindowBackground);
  return true;
}

void ParentFace::paint(QPainter &p, const QWidget &child, const QRect &rect) const {
  if (fits(child))
    p.drawPixmap(rect, pixels_, rect);
  else
    p.fillRect(rect, child.palette().window());
}

} // namespace tavelor
