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

namespace {

// By how many lines `shown` has moved on from `old`: the lines that stay must match, but for
// the old last one, a run of reads whose count may still have grown.  -1 when none fits.
int shiftBetween(const QStringList &old, const QStringList &shown) {
  const qsizetype n = old.size();
  if (n == 0 || shown.size() != n)
    return -1;
  for (qsizetype k = 0; k < n; ++k) {
    bool same = true;
    for (qsizetype i = 0; same && i + k + 1 < n; ++i)
      same = old[i + k] == shown[i];
    if (same)
      return static_cast<int>(k);
  }
  return static_cast<int>(n);
}

} // namespace

QRect AccessLogView::lineRect(int first, int count) const {
  const int spacing = fontMetrics().lineSpacing();
  return QRect(0, first * spacing, width(), count * spacing);
}

void AccessLogView::setLines(const std::vector<std::string> &lines) {
  QStringList shown;
  shown.reserve(static_cast<qsizetype>(lines.size()));
  for (const std::string &line : lines)
    shown.append(QString::fromStdString(line));
  if (shown == lines_)
    return;
  const int shift = shiftBetween(lines_, shown);
  const int n = static_cast<int>(shown.size());
  const bool grew = shift >= 0 && shift < n && lines_[n - 1] != shown[n - 1 - shift];
  lines_ = std::move(shown);
  keepBackground();
  if (shift < 0) {
    update();
    return;
  }
  // The lines that stay move up with the pixels they have; the new ones below them, and the
  // old last line where its count grew, are painted.
  if (shift > 0)
    scroll(0, -shift * fontMetrics().lineSpacing(), lineRect(0, n));
  if (grew)
    update(lineRect(n - 1 - shift, 1));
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
  ++paintCount_;
  QPainter p(this);
  if (!background_.isNull() && geometry() == backgroundAt_)
    p.drawPixmap(event->rect(), background_, event->rect());
  else
    p.fillRect(event->rect(), palette().window());
  p.setPen(palette().text().color());
  const QFontMetrics metrics = fontMetrics();
  const int spacing = metrics.lineSpacing();
  for (int i = 0; i < lines_.size(); ++i) {
    if (!event->rect().intersects(lineRect(i, 1)))
      continue;
    ++linesPainted_;
    p.drawText(0, i * spacing + metrics.ascent(), lines_[i]);
  }
}

} // namespace tavelor

// As the monitor's own: only a program that opens the monitor links it.
#include "moc_card_monitor_log.cpp"
