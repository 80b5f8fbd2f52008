/*
 * Paints the voltage staircase and the valve marks over a kept picture of the grid and labels.
 * setView() stores the new view, works out its chart at the present plot size and asks for a paint
 * only if that differs from what the last paint drew. paintEvent() works the chart out again and
 * records it for the next comparison. A change of font or palette discards both the picture and
 * the record.
 */
#include "ui/card_monitor_chart.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygon>

namespace tavelor {

namespace {
constexpr int kLabelWidth = 34;
constexpr int kMargin = 6;
constexpr int kMarkLength = 8;
constexpr int kVoltLines = 5; // one grid line per volt of the DAC's 0..5 V
constexpr int kPenReach = 2;  // how far the 2-pixel pens reach beyond the plot

// Compares pixels, not card data: a newer view that lands on the same pixels counts as the same
// chart.
bool sameChart(const StripChart &a, const StripChart &b) {
  return a.voltage == b.voltage && a.valveSteps == b.valveSteps;
}
} // namespace

const QColor StripChartView::kVoltageColor(0x1F, 0x4E, 0xA8);
const QColor StripChartView::kValveColors[2] = {QColor(0xC0, 0x30, 0x30), QColor(0x2E, 0x8B, 0x3A)};

StripChartView::StripChartView(QWidget *parent) : QWidget(parent) {
  setMinimumSize(360, 150);
  // Qt no longer clears the widget before a paint, so the background picture has to cover all of
  // it.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void StripChartView::setView(CardMonitorView view) {
  view_ = std::move(view);
  const QRect plot = plotRect();
  // Before the first paint there is nothing to compare with, so the view always asks for one. The
  // view is kept even when no paint follows.
  if (shownValid_ && sameChart(stripChart(view_, plot.width(), plot.height()), shown_))
    return;
  update(plot.adjusted(-kPenReach, -kPenReach, kPenReach, kPenReach));
}

// With a text height of 16, a widget of 360 by 150 leaves 360 - 34 - 6 = 320 by 150 - 12 - 16 =
// 122 pixels; the line of text left free is for the captions below.
QRect StripChartView::plotRect() const {
  const int text = fontMetrics().height();
  return QRect(kLabelWidth, kMargin, width() - kLabelWidth - kMargin,
               height() - 2 * kMargin - text);
}

void StripChartView::changeEvent(QEvent *event) {
  // A new font also moves the plot, whose height depends on the text height, so the whole widget
  // is repainted.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
    background_ = QPixmap();
    shownValid_ = false;
    update();
  }
  QWidget::changeEvent(event);
}

const QPixmap &StripChartView::background() {
  const qreal dpr = devicePixelRatio();
  if (background_.isNull() || background_.deviceIndependentSize() != QSizeF(size()) ||
      background_.devicePixelRatio() != dpr) {
    background_ = QPixmap(size() * dpr);
    // Set before the painter opens, so that drawing uses widget coordinates: at a ratio of 2, a
    // 360 by 150 widget gets 720 by 300 pixels.
    background_.setDevicePixelRatio(dpr);
    QPainter p(&background_);
    drawBackground(p);
  }
  return background_;
}

void StripChartView::drawBackground(QPainter &p) const {
  p.fillRect(rect(), palette().base());
  const QRect plot = plotRect();
  if (plot.width() < 2 || plot.height() < 2)
    return;
  p.setPen(palette().mid().color());
  for (int v = 0; v <= kVoltLines; ++v) {
    // Multiplying before dividing puts the last line exactly on the top row: for a height of 122,
    // v = 1 lies 24 rows above the bottom and v = 5 lies 121.
    const int y = plot.bottom() - v * (plot.height() - 1) / kVoltLines;
    p.drawLine(plot.left(), y, plot.right(), y);
  }
  p.setPen(palette().text().color());
  const int text = fontMetrics().height();
  p.drawText(QRect(0, plot.top() - text / 2, kLabelWidth - 4, text),
             Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("5 V"));
  p.drawText(QRect(0, plot.bottom() - text / 2, kLabelWidth - 4, text),
             Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("0 V"));
  const QRect below(plot.left(), plot.bottom() + 2, plot.width(), text);
  p.drawText(below, Qt::AlignLeft, QStringLiteral("-%1 min").arg(kMonitorSpanMs / 60000));
  p.drawText(below, Qt::AlignRight, QStringLiteral("now"));
  const QString legend[2] = {QStringLiteral("valve 1 at the top"),
                             QStringLiteral("valve 2 at the bottom")};
  const int gap = fontMetrics().averageCharWidth() * 2;
  const int legendWidth =
      fontMetrics().horizontalAdvance(legend[0]) + gap + fontMetrics().horizontalAdvance(legend[1]);
  // Both legend texts are centred as one block between the captions at the two ends.
  int x = below.center().x() - legendWidth / 2;
  for (int v = 0; v < 2; ++v) {
    p.setPen(kValveColors[v]);
    p.drawText(QRect(x, below.top(), legendWidth, text), Qt::AlignLeft, legend[v]);
    x += fontMetrics().horizontalAdvance(legend[v]) + gap;
  }
}

void StripChartView::paintEvent(QPaintEvent *event) {
  ++paintCount_;
  QPainter p(this);
  p.setClipRegion(event->region());
  p.drawPixmap(0, 0, background());
  const QRect plot = plotRect();
  if (plot.width() < 2 || plot.height() < 2)
    return;

  // Computed anew because a resize can have changed the plot since setView().
  shown_ = stripChart(view_, plot.width(), plot.height());
  shownValid_ = true;
  // The chart's pixels count from the plot's corner, but the background uses widget coordinates
  // and so is drawn before this shift.
  p.translate(plot.topLeft());
  for (int v = 0; v < 2; ++v) {
    p.setPen(QPen(kValveColors[v], 2));
    // In a plot 122 high, valve 1's marks run from row 0 to 8 and valve 2's from 113 to 121, the
    // last row.
    const int y0 = v == 0 ? 0 : plot.height() - 1 - kMarkLength;
    for (const int x : shown_.valveSteps[static_cast<std::size_t>(v)])
      p.drawLine(x, y0, x, y0 + kMarkLength);
  }
  QPolygon line;
  line.reserve(static_cast<qsizetype>(shown_.voltage.size()));
  for (const ChartPixel &px : shown_.voltage)
    line.append(QPoint(px.x, px.y));
  p.setPen(QPen(kVoltageColor, 2));
  p.drawPolyline(line);
}

} // namespace tavelor

// As the monitor's own: only a program that opens the monitor links it.
#include "moc_card_monitor_chart.cpp"
