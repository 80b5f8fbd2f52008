#pragma once
// Pixel-exact drawing on the chart's backing image (Format_RGB32).  Every operation clips to
// the image, so any coordinates, however far outside it, are safe.  Rectangles and clip boxes
// are left/top inclusive, right/bottom exclusive.
#include <vector>

#include <QImage>
#include <QRect>
#include <QRgb>
#include <QSize>

#include "cycle/chart_geometry.h"

namespace tavelor {

struct PixelBox {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool isEmpty() const { return right <= left || bottom <= top; }
};

inline PixelBox boxOf(const ChartRect &r) { return {r.left, r.top, r.right, r.bottom}; }

// The pixels of `box` that lie inside an image of `size` (or the image), as a QRect (empty when
// none).
QRect visiblePart(const QSize &size, const PixelBox &box);
QRect visiblePart(const QImage &image, const PixelBox &box);

// One filled box of a drawing, already inside the image it was made for.
struct PixelFill {
  PixelBox box;
  QRgb colour;
};
using PixelFills = std::vector<PixelFill>;

// The boxes that fillBox, fillOutside, drawFrame and drawLine below fill on an image of `size`,
// appended in the order they are written; the drawing functions fill exactly these.
void addFill(PixelFills &out, const QSize &size, const PixelBox &box, QRgb colour);
void addOutside(PixelFills &out, const QSize &size, const PixelBox &box, QRgb colour);
void addFrame(PixelFills &out, const QSize &size, const PixelBox &box, QRgb outline, QRgb interior);
void addLine(PixelFills &out, const QSize &size, const ChartLine &line, QRgb colour,
             const PixelBox &clip);

// Fills the part of each box that lies in `area`, into `target`, whose pixel (0, 0) stands for
// area's top-left corner.
void fillArea(QImage &target, const QRect &area, const PixelFill *begin, const PixelFill *end);

void fillBox(QImage &image, const PixelBox &box, QRgb colour);

// Fills every pixel of the image outside `box`.
void fillOutside(QImage &image, const PixelBox &box, QRgb colour);

// A rectangle with a one-pixel outline inside its bounds and a filled interior.
void drawFrame(QImage &image, const PixelBox &box, QRgb outline, QRgb interior);

// A horizontal or vertical line from (x0, y0) to (x1, y1), the start point included and the end
// point excluded (so a line of length 0 draws nothing), restricted to `clip`.  The chart has no
// other lines; a slanted one is not drawn.
void drawLine(QImage &image, const ChartLine &line, QRgb colour, const PixelBox &clip);

// Inverts the colour of the pixels of `box` (XOR 0x00FFFFFF) and returns the part that changed.
QRect invertBox(QImage &image, const PixelBox &box);

} // namespace tavelor
