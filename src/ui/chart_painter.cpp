#include "ui/chart_painter.h"

#include <algorithm>
#include <cstdint>

namespace tavelor {
namespace {

// Clips in 64 bits: a line's exclusive end turned inclusive may step past the int range.
struct Span {
  std::int64_t begin;
  std::int64_t end;
};

Span clipSpan(Span s, std::int64_t low, std::int64_t high) {
  return {std::max(s.begin, low), std::min(s.end, high)};
}

QRgb *row(QImage &image, int y) { return reinterpret_cast<QRgb *>(image.scanLine(y)); }

// `r` is already inside the image.
void fillVisible(QImage &image, const QRect &r, QRgb colour) {
  for (int y = r.top(); y <= r.bottom(); ++y)
    std::fill_n(row(image, y) + r.left(), r.width(), colour);
}

// The pixels [begin, end) of the span [a, b) in the direction from a to b, start included.
Span lineSpan(int from, int to) {
  if (from < to)
    return {from, to};
  return {std::int64_t{to} + 1, std::int64_t{from} + 1};
}

} // namespace

QRect visiblePart(const QImage &image, const PixelBox &box) {
  const int left = std::max(box.left, 0);
  const int top = std::max(box.top, 0);
  const int right = std::min(box.right, image.width());
  const int bottom = std::min(box.bottom, image.height());
  if (right <= left || bottom <= top)
    return {};
  return QRect(left, top, right - left, bottom - top);
}

void fillBox(QImage &image, const PixelBox &box, QRgb colour) {
  const QRect r = visiblePart(image, box);
  if (!r.isEmpty())
    fillVisible(image, r, colour);
}

void fillOutside(QImage &image, const PixelBox &box, QRgb colour) {
  const QRect inner = visiblePart(image, box);
  if (inner.isEmpty()) {
    fillBox(image, {0, 0, image.width(), image.height()}, colour);
    return;
  }
  const int w = image.width();
  const int h = image.height();
  const int innerRight = inner.left() + inner.width();
  const int innerBottom = inner.top() + inner.height();
  fillBox(image, {0, 0, w, inner.top()}, colour);
  fillBox(image, {0, innerBottom, w, h}, colour);
  fillBox(image, {0, inner.top(), inner.left(), innerBottom}, colour);
  fillBox(image, {innerRight, inner.top(), w, innerBottom}, colour);
}

void drawFrame(QImage &image, const PixelBox &box, QRgb outline, QRgb interior) {
  if (box.isEmpty())
    return;
  // Edges one by one, so the interior is written only once.
  fillBox(image, {box.left, box.top, box.right, box.top + 1}, outline);
  if (box.bottom - box.top < 2)
    return;
  fillBox(image, {box.left, box.bottom - 1, box.right, box.bottom}, outline);
  fillBox(image, {box.left, box.top + 1, box.left + 1, box.bottom - 1}, outline);
  fillBox(image, {box.right - 1, box.top + 1, box.right, box.bottom - 1}, outline);
  fillBox(image, {box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}, interior);
}

void drawLine(QImage &image, const ChartLine &line, QRgb colour, const PixelBox &clip) {
  const QRect area = visiblePart(image, clip);
  if (area.isEmpty())
    return;
  const std::int64_t left = area.left();
  const std::int64_t right = std::int64_t{area.left()} + area.width();
  const std::int64_t top = area.top();
  const std::int64_t bottom = std::int64_t{area.top()} + area.height();
  if (line.y0 == line.y1 && line.x0 != line.x1) {
    if (line.y0 < top || line.y0 >= bottom)
      return;
    const Span s = clipSpan(lineSpan(line.x0, line.x1), left, right);
    if (s.begin < s.end)
      std::fill(row(image, line.y0) + s.begin, row(image, line.y0) + s.end, colour);
  } else if (line.x0 == line.x1 && line.y0 != line.y1) {
    if (line.x0 < left || line.x0 >= right)
      return;
    const Span s = clipSpan(lineSpan(line.y0, line.y1), top, bottom);
    for (auto y = s.begin; y < s.end; ++y)
      row(image, static_cast<int>(y))[line.x0] = colour;
  }
}

QRect invertBox(QImage &image, const PixelBox &box) {
  const QRect r = visiblePart(image, box);
  if (r.isEmpty())
    return r;
  // The time cursor inverts a column at every step: one detach check for the whole box, not
  // one per row.
  const qsizetype stride = image.bytesPerLine();
  uchar *line = image.bits() + stride * r.top();
  for (int y = r.top(); y <= r.bottom(); ++y, line += stride) {
    QRgb *p = reinterpret_cast<QRgb *>(line) + r.left();
    for (int i = 0; i < r.width(); ++i)
      p[i] ^= 0x00FFFFFFu;
  }
  return r;
}

} // namespace tavelor
