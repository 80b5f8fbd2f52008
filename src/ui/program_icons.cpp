#include "ui/program_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace tavelor {

namespace {
constexpr int kIconSize = 32;

QPixmap blankIcon() {
  QPixmap pixmap(kIconSize, kIconSize);
  pixmap.fill(Qt::transparent);
  return pixmap;
}
} // namespace

// A pump head with its rotor, and a drop leaving it: the program's job at a glance.
QPixmap programIconPixmap() {
  QPixmap pixmap = blankIcon();
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0, 0, 128), 2));
  p.setBrush(QColor(128, 255, 255));
  p.drawEllipse(QRectF(3, 3, 22, 22));
  p.setBrush(QColor(0, 0, 255));
  p.drawEllipse(QRectF(11, 11, 6, 6));
  p.drawLine(QPointF(14, 6), QPointF(14, 22));
  p.drawLine(QPointF(6, 14), QPointF(22, 14));
  QPainterPath drop;
  drop.moveTo(26, 18);
  drop.cubicTo(30, 25, 31, 29, 26, 30);
  drop.cubicTo(21, 29, 22, 25, 26, 18);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 255));
  p.drawPath(drop);
  return pixmap;
}

QIcon programIcon() { return QIcon(programIconPixmap()); }

// Two valve discs on one line of tubing.
QPixmap logoPixmap() {
  QPixmap pixmap = blankIcon();
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(128, 0, 0), 3));
  p.drawLine(QPointF(1, 16), QPointF(31, 16));
  p.setPen(QPen(Qt::black, 1.5));
  for (qreal cx : {9.0, 23.0}) {
    p.setBrush(QColor(255, 255, 0));
    p.drawEllipse(QPointF(cx, 16), 6, 6);
    p.drawLine(QPointF(cx - 4, 12), QPointF(cx + 4, 20));
  }
  return pixmap;
}

} // namespace tavelor
