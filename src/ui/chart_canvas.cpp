#include "ui/chart_canvas.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>

#include "ui/chart_painter.h"

namespace tavelor {
namespace {

constexpr QRgb kBlack = 0xFF000000u;
constexpr QRgb kWhite = 0xFFFFFFFFu;
constexpr QRgb kBlue = 0xFF0000FFu;
constexpr QRgb kLightCyan = 0xFF80FFFFu;

// Beside the Run and Stop buttons, at their height; independent of the chart.
constexpr PixelBox kRunStrip{160, 22, 1300, 47};

struct Label {
  int x;
  int y;
  QString text;
};

} // namespace

ChartCanvas::ChartCanvas(QWidget *parent) : QWidget(parent) {
  // Every pixel comes from the backing image.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
}

void ChartCanvas::setChartRect(const ChartRect &r) {
  chartRect_ = r;
  cursor_.top = static_cast<std::int16_t>(r.top + 1);
  cursor_.bottom = static_cast<std::int16_t>(r.bottom - 1);
}

void ChartCanvas::setSource(ChartSource source) { source_ = std::move(source); }

QRect ChartCanvas::cursorRect() const {
  return QRect(cursor_.left, cursor_.top, cursor_.right - cursor_.left,
               cursor_.bottom - cursor_.top);
}

bool ChartCanvas::cursorShown() const {
  return cursor_.left != kHiddenLeft || cursor_.right != kHiddenRight;
}

void ChartCanvas::drawChart() {
  render();
  if (isVisible()) {
    ownDirty_ += rect();
    update();
  }
}

void ChartCanvas::render() {
  ++renderCount_;
  if (image_.size() != size())
    image_ = QImage(size(), QImage::Format_RGB32);

  const ChartLevels lv = chartLevels(chartRect_);
  const PixelBox chart = boxOf(chartRect_);
  const ChartRect &c = chartRect_;
  // The chart frame covers its whole rectangle, so only the rest needs the background.
  fillOutside(image_, chart, palette().color(QPalette::Base).rgb());
  drawLabels(lv);
  drawFrame(image_, kRunStrip, kBlack, palette().color(QPalette::Button).rgb());
  drawFrame(image_, chart, kBlack, kLightCyan);

  const PixelBox whole{0, 0, image_.width(), image_.height()};
  drawLine(image_, {c.left, lv.bandTop, c.right, lv.bandTop}, kBlack, whole);
  drawLine(image_, {c.left, lv.y1, c.right, lv.y1}, kBlue, whole);
  drawLine(image_, {c.left, lv.y2, c.right, lv.y2}, kBlue, whole);

  const ChartInput input = source_ ? source_() : ChartInput{};
  if (input.schedule != nullptr) {
    const DeviceSettings none{};
    const ChartPlot plot =
        plotSchedule(c, *input.schedule, input.mode, input.live ? *input.live : none);
    for (const ChartLine &line : plot)
      drawLine(image_, line, kBlue, chart);
  }

  // The frame has overpainted the cursor.
  cursor_.left = kHiddenLeft;
  cursor_.right = kHiddenRight;
}

// Each label is placed by its top-left corner on its own opaque white box.  The boxes are
// filled before the painter takes the image, so the two never write it at the same time.
void ChartCanvas::drawLabels(const ChartLevels &levels) {
  if (image_.isNull())
    return;
  const QFont font = QGuiApplication::font();
  const QFontMetrics metrics(font, &image_);
  const int x = chartRect_.left - 22;
  const Label labels[] = {{x, levels.y1 - 12, QStringLiteral("V1")},
                          {x, levels.y2 - 12, QStringLiteral("V2")},
                          {chartRect_.left - 17, chartRect_.bottom - 20, QStringLiteral("P")}};
  auto boxOfLabel = [&metrics](const Label &l) {
    return QRect(l.x, l.y, metrics.horizontalAdvance(l.text), metrics.height());
  };
  for (const Label &l : labels) {
    const QRect box = boxOfLabel(l);
    fillBox(image_, {box.left(), box.top(), box.left() + box.width(), box.top() + box.height()},
            kWhite);
  }
  QPainter painter(&image_);
  painter.setFont(font);
  painter.setPen(Qt::black);
  for (const Label &l : labels) {
    painter.setClipRect(boxOfLabel(l));
    painter.drawText(l.x, l.y + metrics.ascent(), l.text);
  }
}

void ChartCanvas::moveCursor(std::int16_t x) {
  if (x == cursorX_)
    return;
  invertCursor();
  cursor_.left = x;
  cursor_.right = static_cast<std::int16_t>(x + 1);
  invertCursor();
  cursorX_ = x;
}

void ChartCanvas::eraseCursor() {
  invertCursor();
  cursor_.left = kHiddenLeft;
  cursor_.right = kHiddenRight;
}

void ChartCanvas::invertCursor() {
  const QRect changed = invertBox(image_, boxOf(cursor_));
  if (!changed.isEmpty())
    requestRepaint(changed);
}

void ChartCanvas::requestRepaint(const QRect &r) {
  ++stripRepaints_;
  if (isVisible()) {
    ownDirty_ += r;
    update(r);
  }
}

void ChartCanvas::paintEvent(QPaintEvent *event) {
  ++paintCount_;
  const QRegion region = event->region();
  const bool ours = (region - ownDirty_).isEmpty();
  ownDirty_ -= region;
  if (!ours) {
    const QRect shownBefore = visiblePart(image_, boxOf(cursor_));
    render();
    // Outside this request the screen still shows the inverted column that the image lost.
    if (!shownBefore.isEmpty() && !(QRegion(shownBefore) - region).isEmpty())
      requestRepaint(shownBefore);
  }

  QPainter painter(this);
  const QRegion outside = region - QRegion(image_.rect());
  for (const QRect &r : region.intersected(image_.rect()))
    painter.drawImage(r.topLeft(), image_, r);
  // Only until the next system paint, when the image has grown with the canvas.
  for (const QRect &r : outside)
    painter.fillRect(r, palette().color(QPalette::Base));
}

void ChartCanvas::resizeEvent(QResizeEvent *event) {
  // A new size redraws the whole client area.
  ownDirty_ = QRegion();
  QWidget::resizeEvent(event);
}

void ChartCanvas::showEvent(QShowEvent *event) {
  ownDirty_ = QRegion();
  QWidget::showEvent(event);
}

void ChartCanvas::hideEvent(QHideEvent *event) {
  ownDirty_ = QRegion();
  QWidget::hideEvent(event);
}

} // namespace tavelor
