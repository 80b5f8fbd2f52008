#pragma once
// A tool window's read-out: one line of plain text in a label of fixed size, so that a new
// text repaints the label alone.  A label whose size follows its text makes the whole window
// lay itself out at every change, and a label that is not opaque has its parent (a group
// box's frame) painted beneath it at every change too; this one paints a copy of its parent's
// face instead.  It takes its size from the widest text it is told to expect, or else keeps
// the size the window's layout gave it with its first texts (settle()), and grows, once, for a
// text wider still, so that every text is shown whole.
#include <QLabel>

#include "ui/parent_face.h"

namespace tavelor {

class ReadOut : public QLabel {
public:
  // `widest`: the widest text it is to show without laying out the window again; empty: it
  // follows its text as any label until settle().
  ReadOut(const QString &name, const QString &widest = QString());

  // Keeps the size it has now, once the layout has placed it; unsettle() lets the layout size
  // it again.
  void settle();
  void unsettle();

  // Shows `text`; the same text again does nothing.
  void showText(const QString &text);

protected:
  void paintEvent(QPaintEvent *event) override;
  void changeEvent(QEvent *event) override;
  void moveEvent(QMoveEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  // The copy no longer shows what lies beneath: the parent paints there again until the next
  // text takes a new one.
  void seeThrough();

  QWidget *watchedParent_ = nullptr;
  ParentFace face_;
};

} // namespace tavelor
