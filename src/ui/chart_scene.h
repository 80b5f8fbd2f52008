#pragma once
// The chart as the boxes it fills and the labels it writes, in drawing order, made once per
// drawing and drawn again into any part of the canvas on demand: the canvas keeps these
// instead of an image of the whole chart beside the window's own buffer.
#include <vector>

#include <QFont>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include "ui/chart_painter.h"

namespace tavelor {

struct ChartLabel {
  QRect box; // its opaque white box
  int x;     // where its text starts
  int baseline;
  QString text;
};

class ChartScene {
public:
  // Starts an empty scene for a canvas of `size`.
  void reset(const QSize &size);
  QSize size() const { return size_; }

  void fill(const PixelBox &box, QRgb colour);
  void fillOutside(const PixelBox &box, QRgb colour);
  void frame(const PixelBox &box, QRgb outline, QRgb interior);
  void line(const ChartLine &line, QRgb colour, const PixelBox &clip);
  // Every label's box, then every label's text, each clipped to its box; set once per scene.
  void labels(std::vector<ChartLabel> labels, const QFont &font);

  // Draws the part of the scene inside `area` into `target` (Format_RGB32), whose pixel
  // (0, 0) stands for area's top-left corner.
  void paint(QImage &target, const QRect &area) const;

private:
  QSize size_;
  PixelFills fills_;
  // The texts are written after this many fills: after their boxes, before what follows.
  std::size_t textsAfter_ = 0;
  std::vector<ChartLabel> labels_;
  QFont font_;
};

} // namespace tavelor
