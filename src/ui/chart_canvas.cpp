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
  if (isVisible())
    update();
}

void ChartCanvas::render() {
  ++renderCount_;
  renderPending_ = false;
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
  if (isVisible())
    update(r);
}

void ChartCanvas::renderKeepingCursor() {
  const ChartRect before = cursor_;
  const bool shown = cursorShown();
  render();
  if (shown) {
    cursor_.left = before.left;
    cursor_.right = before.right;
    invertBox(image_, boxOf(cursor_));
  }
}

// The image is kept current by every change of the chart and the cursor, so a paint request
// only shows it.  Qt also asks for paints when the focus moves, the window is activated or a
// control above the chart repaints; rendering then would lose the cursor until its column
// next changes.
void ChartCanvas::paintEvent(QPaintEvent *event) {
  ++paintCount_;
  if (renderPending_ || image_.size() != size())
    renderKeepingCursor();
  QPainter painter(this);
  for (const QRect &r : event->region())
    painter.drawImage(r.topLeft(), image_, r);
}

// A new size and an uncovering, often both at once, render once, at the paint that follows.
void ChartCanvas::resizeEvent(QResizeEvent *event) {
  renderPending_ = true;
  QWidget::resizeEvent(event);
}

void ChartCanvas::showEvent(QShowEvent *event) {
  QWindow *source = window()->windowHandle();
  if (source != exposeSource_) {
    if (exposeSource_)
      exposeSource_->removeEventFilter(this);
    exposeSource_ = source;
    windowExposed_ = false;
    if (source)
      source->installEventFilter(this);
  }
  QWidget::showEvent(event);
}

// The canvas shows no focus; the default handlers would repaint it.
void ChartCanvas::focusInEvent(QFocusEvent *) {}
void ChartCanvas::focusOutEvent(QFocusEvent *) {}

// Qt keeps the window's contents while it stays exposed and shows them again by itself; only a
// window that comes back after being hidden, minimized or wholly covered is rendered anew.
bool ChartCanvas::eventFilter(QObject *watched, QEvent *event) {
  if (watched == exposeSource_ && event->type() == QEvent::Expose) {
    const bool exposed = exposeSource_->isExposed();
    if (exposed && !windowExposed_ && isVisible()) {
      renderPending_ = true;
      update();
    }
    windowExposed_ = exposed;
  }
  return QWidget::eventFilter(watched, event);
}

} // namespace tavelor
