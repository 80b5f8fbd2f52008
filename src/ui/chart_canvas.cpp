#include "ui/chart_canvas.h"

#include <algorithm>
#include <vector>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>

#include "ui/chart_painter.h"

namespace tavelor {
namespace {

constexpr QRgb kBlack = 0xFF000000u;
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
  scene_.reset(size());
  shownStale_ = true;

  const ChartLevels lv = chartLevels(chartRect_);
  const PixelBox chart = boxOf(chartRect_);
  const ChartRect &c = chartRect_;
  // The chart frame covers its whole rectangle, so only the rest needs the background.
  scene_.fillOutside(chart, palette().color(QPalette::Base).rgb());
  addLabels(lv);
  scene_.frame(kRunStrip, kBlack, palette().color(QPalette::Button).rgb());
  scene_.frame(chart, kBlack, kLightCyan);

  const PixelBox whole{0, 0, width(), height()};
  scene_.line({c.left, lv.bandTop, c.right, lv.bandTop}, kBlack, whole);
  scene_.line({c.left, lv.y1, c.right, lv.y1}, kBlue, whole);
  scene_.line({c.left, lv.y2, c.right, lv.y2}, kBlue, whole);

  const ChartInput input = source_ ? source_() : ChartInput{};
  if (input.schedule != nullptr) {
    const DeviceSettings none{};
    const ChartPlot plot =
        plotSchedule(c, *input.schedule, input.mode, input.live ? *input.live : none);
    for (const ChartLine &line : plot)
      scene_.line(line, kBlue, chart);
  }

  // The frame has overpainted the cursor.
  cursor_.left = kHiddenLeft;
  cursor_.right = kHiddenRight;
}

// Each label is placed by its top-left corner on its own opaque white box, measured as on an
// image of the canvas.
void ChartCanvas::addLabels(const ChartLevels &levels) {
  if (scene_.size().isEmpty())
    return;
  static const QImage device(1, 1, QImage::Format_RGB32);
  const QFont font = QGuiApplication::font();
  const QFontMetrics metrics(font, &device);
  const int x = chartRect_.left - 22;
  const Label labels[] = {{x, levels.y1 - 12, QStringLiteral("V1")},
                          {x, levels.y2 - 12, QStringLiteral("V2")},
                          {chartRect_.left - 17, chartRect_.bottom - 20, QStringLiteral("P")}};
  std::vector<ChartLabel> placed;
  for (const Label &l : labels)
    placed.push_back({QRect(l.x, l.y, metrics.horizontalAdvance(l.text), metrics.height()), l.x,
                      l.y + metrics.ascent(), l.text});
  scene_.labels(std::move(placed), font);
}

void ChartCanvas::moveCursor(std::int16_t x) {
  if (x == cursorX_)
    return;
  showCursorColumn();
  cursor_.left = x;
  cursor_.right = static_cast<std::int16_t>(x + 1);
  showCursorColumn();
  cursorX_ = x;
}

void ChartCanvas::eraseCursor() {
  showCursorColumn();
  cursor_.left = kHiddenLeft;
  cursor_.right = kHiddenRight;
}

void ChartCanvas::showCursorColumn() {
  shownStale_ = true;
  const QRect changed = visiblePart(scene_.size(), boxOf(cursor_));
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
  }
}

void ChartCanvas::paintArea(QImage &target, const QRect &area) const {
  scene_.paint(target, area);
  const QRect cursor = visiblePart(scene_.size(), boxOf(cursor_)).intersected(area);
  if (!cursor.isEmpty())
    invertBox(target, {cursor.left() - area.left(), cursor.top() - area.top(),
                       cursor.left() - area.left() + cursor.width(),
                       cursor.top() - area.top() + cursor.height()});
}

const QImage &ChartCanvas::image() const {
  if (!shownStale_ && shown_.size() == scene_.size())
    return shown_;
  if (shown_.size() != scene_.size())
    shown_ = QImage(scene_.size(), QImage::Format_RGB32);
  if (!shown_.isNull())
    paintArea(shown_, shown_.rect());
  shownStale_ = false;
  return shown_;
}

// The scene is kept current by every change of the chart and the cursor, so a paint request
// only draws it.  Qt also asks for paints when the focus moves, the window is activated or a
// control above the chart repaints; making the chart anew then would lose the cursor until its
// column next changes.  A paint draws in bands of rows, so that no image of the whole canvas
// is made even when all of it is asked for.
void ChartCanvas::paintEvent(QPaintEvent *event) {
  ++paintCount_;
  if (renderPending_ || scene_.size() != size())
    renderKeepingCursor();
  constexpr int kBandPixels = 64 * 1024;
  QPainter painter(this);
  for (const QRect &asked : event->region()) {
    const QRect r = asked.intersected(QRect(QPoint(0, 0), scene_.size()));
    if (r.isEmpty())
      continue;
    const int rows = std::max(1, kBandPixels / r.width());
    for (int top = r.top(); top <= r.bottom(); top += rows) {
      const QRect band(r.left(), top, r.width(), std::min(rows, r.bottom() + 1 - top));
      QImage pixels(band.size(), QImage::Format_RGB32);
      paintArea(pixels, band);
      painter.drawImage(band.topLeft(), pixels);
    }
  }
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
