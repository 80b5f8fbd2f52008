#include "ui/card_monitor_chart.h"

#include <QPainter>
#include <QPolygon>

namespace tavelor {

namespace {
constexpr int kLabelWidth = 34;
constexpr int kMargin = 6;
constexpr int kMarkLength = 8;
constexpr int kVoltLines = 5; // one grid line per volt of the DAC's 0..5 V
} // namespace

const QColor StripChartView::kVoltageColor(0x1F, 0x4E, 0xA8);
const QColor StripChartView::kValveColors[2] = {QColor(0xC0, 0x30, 0x30),
                                                QColor(0x2E, 0x8B, 0x3A)};

StripChartView::StripChartView(QWidget *parent) : QWidget(parent) {
  setMinimumSize(360, 150);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void StripChartView::setView(CardMonitorView view) {
  view_ = std::move(view);
  update();
}

QRect StripChartView::plotRect() const {
  const int text = fontMetrics().height();
  return QRect(kLabelWidth, kMargin, width() - kLabelWidth - kMargin,
               height() - 2 * kMargin - text);
}

void StripChartView::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), palette().base());
  const QRect plot = plotRect();
  if (plot.width() < 2 || plot.height() < 2)
    return;

  p.setPen(palette().mid().color());
  for (int v = 0; v <= kVoltLines; ++v) {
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
  int x = below.center().x() - legendWidth / 2;
  for (int v = 0; v < 2; ++v) {
    p.setPen(kValveColors[v]);
    p.drawText(QRect(x, below.top(), legendWidth, text), Qt::AlignLeft, legend[v]);
    x += fontMetrics().horizontalAdvance(legend[v]) + gap;
  }

  const StripChart chart = stripChart(view_, plot.width(), plot.height());
  p.translate(plot.topLeft());
  for (int v = 0; v < 2; ++v) {
    p.setPen(QPen(kValveColors[v], 2));
    const int y0 = v == 0 ? 0 : plot.height() - 1 - kMarkLength;
    for (const int x : chart.valveSteps[static_cast<std::size_t>(v)])
      p.drawLine(x, y0, x, y0 + kMarkLength);
  }
  QPolygon line;
  line.reserve(static_cast<qsizetype>(chart.voltage.size()));
  for (const ChartPixel &px : chart.voltage)
    line.append(QPoint(px.x, px.y));
  p.setPen(QPen(kVoltageColor, 2));
  p.drawPolyline(line);
}

} // namespace tavelor
