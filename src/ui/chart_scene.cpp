/*
 * Records a chart as clipped fills plus one set of labels, and replays it into any rectangle of
 * the canvas. reset must come first, because each recorded fill is clipped to the size it sets.
 * paint then replays the fills up to textsAfter_, the label texts, and the remaining fills.
 */
#include "ui/chart_scene.h"

#include <QPainter>

namespace tavelor {
namespace {

constexpr QRgb kWhite = 0xFFFFFFFFu;

} // namespace

void ChartScene::reset(const QSize &size) {
  size_ = size;
  fills_.clear();
  // Without labels, paint's first pass is empty and its second draws everything.
  textsAfter_ = 0;
  labels_.clear();
}

void ChartScene::fill(const PixelBox &box, QRgb colour) { addFill(fills_, size_, box, colour); }

void ChartScene::fillOutside(const PixelBox &box, QRgb colour) {
  addOutside(fills_, size_, box, colour);
}

void ChartScene::frame(const PixelBox &box, QRgb outline, QRgb interior) {
  addFrame(fills_, size_, box, outline, interior);
}

void ChartScene::line(const ChartLine &line, QRgb colour, const PixelBox &clip) {
  addLine(fills_, size_, line, colour, clip);
}

void ChartScene::labels(std::vector<ChartLabel> labels, const QFont &font) {
  for (const ChartLabel &l : labels)
    fill({l.box.left(), l.box.top(), l.box.left() + l.box.width(), l.box.top() + l.box.height()},
         kWhite);
  // Fills added from here on cover the text.
  textsAfter_ = fills_.size();
  labels_ = std::move(labels);
  font_ = font;
}

void ChartScene::paint(QImage &target, const QRect &area) const {
  const PixelFill *fills = fills_.data();
  fillArea(target, area, fills, fills + textsAfter_);
  bool anyText = false;
  for (const ChartLabel &l : labels_)
    anyText = anyText || l.box.intersects(area);
  if (anyText) {
    // Moved by whole pixels, the glyphs come out as they would on an image of the canvas.
    QPainter painter(&target);
    painter.translate(-area.left(), -area.top());
    painter.setFont(font_);
    painter.setPen(Qt::black);
    for (const ChartLabel &l : labels_) {
      if (!l.box.intersects(area))
        continue;
      // The clip is in canvas coordinates too, as the painter's translation applies to it.
      painter.setClipRect(l.box);
      painter.drawText(l.x, l.baseline, l.text);
    }
  }
  // The painter has ended with its block before the pixels are written directly again.
  fillArea(target, area, fills + textsAfter_, fills + fills_.size());
}

} // namespace tavelor
