#pragma once
// What a parent paints beneath one of its children, its face only (none of its children),
// kept as pixels.  A child that paints this copy first can be opaque, so that a change of the
// child repaints the child alone and not its parent beneath it as well: a group box's frame
// costs the style a pixmap and the time zone a look at every paint.
#include <QPixmap>
#include <QRect>

class QPainter;
class QWidget;

namespace tavelor {

class ParentFace {
public:
  // Takes the copy, outside a paint, when there is none for where the child is now (its place
  // and size).  False: none could be taken (no parent, not visible).
  bool keep(const QWidget &child);
  // A new palette or style paints the parent anew.
  void drop() { pixels_ = QPixmap(); }
  bool fits(const QWidget &child) const;
  // Paints `rect` of the child's face: the copy, or the child's window colour without one.
  void paint(QPainter &p, const QWidget &child, const QRect &rect) const;

private:
  QPixmap pixels_;
  QRect at_;
};

} // namespace tavelor
