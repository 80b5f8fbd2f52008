#pragma once
// Pixel-exact drawing on the chart's backing image (Format_RGB32).  Every operation clips to
// the image, so any coordinates, however far outside it, are safe.  Rectangles and clip boxes
// are left/top inclusive, right/bottom exclusive.
#include <QImage>
#include <QRect>
#include <QRgb>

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

// The pixels of `box` that lie inside the image, as a QRect (empty when none).
QRect visiblePart(const QImage &image, const PixelBox &box);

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
