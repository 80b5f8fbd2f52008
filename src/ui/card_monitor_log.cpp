#include "ui/card_monitor_log.h"

#include <QEvent>
#include <QFontDatabase>
#include <QPaintEvent>
#include <QPainter>

namespace tavelor {

AccessLogView::AccessLogView(int columns, int lines, QWidget *parent) : QWidget(parent) {
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  const QFontMetrics metrics(font());
  setFixedSize(metrics.averageCharWidth() * columns, metrics.lineSpacing() * lines);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void AccessLogView::setLines(const std::vector<std::string> &lines) {
  QStringList shown;
  shown.reserve(static_cast<qsizetype>(lines.size()));
  for (const std::string &line : lines)
    shown.append(QString::fromStdString(line));
  if (shown == lines_)
    return;
  lines_ = std::move(shown);
  keepBackground();
  update();
}

// Outside a paint: the parent paints itself (its face only, no children) into the copy.
void AccessLogView::keepBackground() {
  QWidget *parent = parentWidget();
  if (!parent || !isVisible() || (geometry() == backgroundAt_ && !background_.isNull()))
    return;
  backgroundAt_ = geometry();
  const qreal dpr = devicePixelRatio();
  background_ = QPixmap(size() * dpr);
  background_.setDevicePixelRatio(dpr);
  background_.fill(palette().window().color());
  parent->render(&background_, QPoint(), QRegion(backgroundAt_), QWidget::DrawWindowBackground);
}

void AccessLogView::changeEvent(QEvent *event) {
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
    background_ = QPixmap();
  QWidget::changeEvent(event);
}

void AccessLogView::paintEvent(QPaintEvent *event) {
  QPainter p(this);
  if (!background_.isNull() && geometry() == backgroundAt_)
    p.drawPixmap(0, 0, background_);
  else
    p.fillRect(event->rect(), palette().window());
  p.setPen(palette().text().color());
  const QFontMetrics metrics = fontMetrics();
  int baseline = metrics.ascent();
  for (const QString &line : lines_) {
    p.drawText(0, baseline, line);
    baseline += metrics.lineSpacing();
  }
}

} // namespace tavelor
