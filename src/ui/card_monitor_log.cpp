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
  rawFont_ = QRawFont::fromFont(font());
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

QGlyphRun AccessLogView::shaped(const QString &line) const {
  const QList<quint32> glyphs = rawFont_.glyphIndexesForString(line);
  const QList<QPointF> advances = rawFont_.advancesForGlyphIndexes(glyphs);
  QList<QPointF> positions;
  positions.reserve(glyphs.size());
  QPointF at(0, fontMetrics().ascent()); // on the baseline, as drawText puts it
  for (const QPointF &advance : advances) {
    positions.append(at);
    at += advance;
  }
  QGlyphRun run;
  run.setRawFont(rawFont_);
  run.setGlyphIndexes(glyphs);
  run.setPositions(positions);
  return run;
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
  // A line that stays keeps its layout; only the new ones, and one whose count grew, are laid out.
  std::vector<QGlyphRun> shaped;
  shaped.reserve(shown.size());
  for (int i = 0; i < n; ++i) {
    const int old = i + shift;
    shaped.push_back(shift >= 0 && old < n && lines_[old] == shown[i]
                         ? std::move(shaped_[static_cast<std::size_t>(old)])
                         : this->shaped(shown[i]));
  }
  lines_ = std::move(shown);
  shaped_ = std::move(shaped);
  face_.keep(*this);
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

void AccessLogView::changeEvent(QEvent *event) {
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
    face_.drop();
  if (event->type() == QEvent::FontChange) {
    rawFont_ = QRawFont::fromFont(font());
    shaped_.clear();
    for (const QString &line : lines_)
      shaped_.push_back(shaped(line));
  }
  QWidget::changeEvent(event);
}

void AccessLogView::paintEvent(QPaintEvent *event) {
  ++paintCount_;
  QPainter p(this);
  face_.paint(p, *this, event->rect());
  p.setPen(palette().text().color());
  const int spacing = fontMetrics().lineSpacing();
  for (int i = 0; i < static_cast<int>(shaped_.size()); ++i) {
    if (!event->rect().intersects(lineRect(i, 1)))
      continue;
    ++linesPainted_;
    p.drawGlyphRun(QPointF(0, i * spacing), shaped_[static_cast<std::size_t>(i)]);
  }
}

} // namespace tavelor

// As the monitor's own: only a program that opens the monitor links it.
#include "moc_card_monitor_log.cpp"
