#include "ui/card_monitor_log.h"

#include <QFontDatabase>
#include <QPainter>

namespace tavelor {

AccessLogView::AccessLogView(int columns, int lines, QWidget *parent) : QWidget(parent) {
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  const QFontMetrics metrics(font());
  setFixedSize(metrics.averageCharWidth() * columns, metrics.lineSpacing() * lines);
}

void AccessLogView::setLines(const std::vector<std::string> &lines) {
  QStringList shown;
  shown.reserve(static_cast<qsizetype>(lines.size()));
  for (const std::string &line : lines)
    shown.append(QString::fromStdString(line));
  if (shown == lines_)
    return;
  lines_ = std::move(shown);
  update();
}

void AccessLogView::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setPen(palette().text().color());
  const QFontMetrics metrics = fontMetrics();
  int baseline = metrics.ascent();
  for (const QString &line : lines_) {
    p.drawText(0, baseline, line);
    baseline += metrics.lineSpacing();
  }
}

} // namespace tavelor
