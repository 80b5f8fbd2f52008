/*
 * Reduces each drawing request to filled, half-open pixel boxes clipped to the canvas. The add
 * functions append those boxes to a list without touching an image, and fillArea later writes a
 * list, or the part of it inside one rectangle, in list order, so later boxes cover earlier ones.
 * fillOutside, drawFrame and drawLine build a temporary list the same way and fill it at once,
 * which keeps immediate and deferred drawing pixel-identical. invertBox stands apart, because it
 * changes the pixels already there.
 */
#include "ui/chart_painter.h"

#include <algorithm>
#include <cstdint>

namespace tavelor {
namespace {

// Clips in 64 bits: a line's exclusive end turned inclusive may step past the int range.
struct Span {
  // Half-open like the boxes; begin at or past end means no pixels.
  std::int64_t begin;
  std::int64_t end;
};

// Spans that miss the range come back reversed, not zeroed: {2, 5} clipped to 10..20 gives {10,
// 5}. Callers therefore test begin < end before using the result.
Span clipSpan(Span s, std::int64_t low, std::int64_t high) {
  return {std::max(s.begin, low), std::min(s.end, high)};
}

// The cast relies on 32-bit pixels, as Format_RGB32 has.
QRgb *row(QImage &image, int y) { return reinterpret_cast<QRgb *>(image.scanLine(y)); }

// `r` is already inside the image.
void fillVisible(QImage &image, const QRect &r, QRgb colour) {
  // QRect::bottom() is the last row inside, hence <=.
  for (int y = r.top(); y <= r.bottom(); ++y)
    std::fill_n(row(image, y) + r.left(), r.width(), colour);
}

// The pixels [begin, end) of the span [a, b) in the direction from a to b, start included.
Span lineSpan(int from, int to) {
  if (from < to)
    return {from, to};
  // Running backwards, the start is the highest pixel and the excluded end the lowest: from 5 to 2
  // covers 5, 4 and 3, which is {3, 6}. Widening comes before the + 1 so that it cannot overflow.
  return {std::int64_t{to} + 1, std::int64_t{from} + 1};
}

// Adds the width and height because QRect::right() and bottom() are inclusive, one less than a
// PixelBox needs.
PixelBox boxOfRect(const QRect &r) {
  return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void fillAll(QImage &image, const PixelFills &fills) {
  const QRect all(0, 0, image.width(), image.height());
  fillArea(image, all, fills.data(), fills.data() + fills.size());
}

} // namespace

QRect visiblePart(const QSize &size, const PixelBox &box) {
  const int left = std::max(box.left, 0);
  const int top = std::max(box.top, 0);
  const int right = std::min(box.right, size.width());
  const int bottom = std::min(box.bottom, size.height());
  // Tested before subtracting, so a box wholly off the canvas gives an empty QRect, not a negative
  // size.
  if (right <= left || bottom <= top)
    return {};
  return QRect(left, top, right - left, bottom - top);
}

QRect visiblePart(const QImage &image, const PixelBox &box) {
  return visiblePart(image.size(), box);
}

void addFill(PixelFills &out, const QSize &size, const PixelBox &box, QRgb colour) {
  const QRect r = visiblePart(size, box);
  if (!r.isEmpty())
    out.push_back({boxOfRect(r), colour});
}

// Four bands that never overlap: above and below at full width, left and right only beside the
// box. For a 10 by 10 canvas and box {2, 3, 6, 8} they are rows 0-2, rows 8-9, and in rows 3-7 the
// columns 0-1 and 6-9. A box with no visible part leaves the whole canvas outside.
void addOutside(PixelFills &out, const QSize &size, const PixelBox &box, QRgb colour) {
  const QRect inner = visiblePart(size, box);
  const int w = size.width();
  const int h = size.height();
  if (inner.isEmpty()) {
    addFill(out, size, {0, 0, w, h}, colour);
    return;
  }
  const int innerRight = inner.left() + inner.width();
  const int innerBottom = inner.top() + inner.height();
  addFill(out, size, {0, 0, w, inner.top()}, colour);
  addFill(out, size, {0, innerBottom, w, h}, colour);
  addFill(out, size, {0, inner.top(), inner.left(), innerBottom}, colour);
  addFill(out, size, {innerRight, inner.top(), w, innerBottom}, colour);
}

void addFrame(PixelFills &out, const QSize &size, const PixelBox &box, QRgb outline,
              QRgb interior) {
  if (box.isEmpty())
    return;
  // Edges one by one, so the interior is written only once.
  addFill(out, size, {box.left, box.top, box.right, box.top + 1}, outline);
  // At height 1 the top edge is already the whole frame.
  if (box.bottom - box.top < 2)
    return;
  addFill(out, size, {box.left, box.bottom - 1, box.right, box.bottom}, outline);
  addFill(out, size, {box.left, box.top + 1, box.left + 1, box.bottom - 1}, outline);
  addFill(out, size, {box.right - 1, box.top + 1, box.right, box.bottom - 1}, outline);
  // Edges come from the unclipped box, so a frame reaching off the canvas loses that edge instead
  // of gaining one at the border. At width or height 2 or less this interior is empty and addFill
  // drops it.
  addFill(out, size, {box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}, interior);
}

void addLine(PixelFills &out, const QSize &size, const ChartLine &line, QRgb colour,
             const PixelBox &clip) {
  const QRect area = visiblePart(size, clip);
  if (area.isEmpty())
    return;
  const std::int64_t left = area.left();
  const std::int64_t right = std::int64_t{area.left()} + area.width();
  const std::int64_t top = area.top();
  const std::int64_t bottom = std::int64_t{area.top()} + area.height();
  // Inside the area every coordinate fits an int again.
  if (line.y0 == line.y1 && line.x0 != line.x1) {
    if (line.y0 < top || line.y0 >= bottom)
      return;
    // Pushed without addFill, since the span and the row are already clipped to the visible part
    // of the clip box.
    const Span s = clipSpan(lineSpan(line.x0, line.x1), left, right);
    if (s.begin < s.end)
      out.push_back(
          {{static_cast<int>(s.begin), line.y0, static_cast<int>(s.end), line.y0 + 1}, colour});
  } else if (line.x0 == line.x1 && line.y0 != line.y1) {
    if (line.x0 < left || line.x0 >= right)
      return;
    const Span s = clipSpan(lineSpan(line.y0, line.y1), top, bottom);
    if (s.begin < s.end)
      out.push_back(
          {{line.x0, static_cast<int>(s.begin), line.x0 + 1, static_cast<int>(s.end)}, colour});
  }
}

// Intersects in canvas coordinates, then shifts by the area's corner: with the area starting at
// column 100, a box over columns 98 to 105 becomes 0 to 5 in the target.
void fillArea(QImage &target, const QRect &area, const PixelFill *begin, const PixelFill *end) {
  const PixelBox a = boxOfRect(area);
  for (const PixelFill *f = begin; f != end; ++f) {
    const PixelBox part{std::max(f->box.left, a.left), std::max(f->box.top, a.top),
                        std::min(f->box.right, a.right), std::min(f->box.bottom, a.bottom)};
    if (part.isEmpty())
      continue;
    fillBox(target,
            {part.left - a.left, part.top - a.top, part.right - a.left, part.bottom - a.top},
            f->colour);
  }
}

void fillBox(QImage &image, const PixelBox &box, QRgb colour) {
  const QRect r = visiblePart(image, box);
  if (!r.isEmpty())
    fillVisible(image, r, colour);
}

void fillOutside(QImage &image, const PixelBox &box, QRgb colour) {
  PixelFills fills;
  addOutside(fills, image.size(), box, colour);
  fillAll(image, fills);
}

void drawFrame(QImage &image, const PixelBox &box, QRgb outline, QRgb interior) {
  PixelFills fills;
  addFrame(fills, image.size(), box, outline, interior);
  fillAll(image, fills);
}

void drawLine(QImage &image, const ChartLine &line, QRgb colour, const PixelBox &clip) {
  PixelFills fills;
  addLine(fills, image.size(), line, colour, clip);
  fillAll(image, fills);
}

QRect invertBox(QImage &image, const PixelBox &box) {
  const QRect r = visiblePart(image, box);
  if (r.isEmpty())
    return r;
  // The time cursor inverts a column at every step: one detach check for the whole box, not
  // one per row.
  const qsizetype stride = image.bytesPerLine();
  // The stride counts bytes and may include padding, so the row pointer advances as uchar and is
  // cast to pixels only within a row.
  uchar *line = image.bits() + stride * r.top();
  for (int y = r.top(); y <= r.bottom(); ++y, line += stride) {
    QRgb *p = reinterpret_cast<QRgb *>(line) + r.left();
    for (int i = 0; i < r.width(); ++i)
      p[i] ^= 0x00FFFFFFu;
  }
  // XOR is its own inverse: a second call on the same box restores the pixels, and the mask leaves
  // the top byte alone.
  return r;
}

} // namespace tavelor
