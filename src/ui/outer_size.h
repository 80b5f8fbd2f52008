#pragma once
// A top-level window whose initial size counts its frame: the window manager's frame is known
// only once the window is shown, so the window gets the size itself first and is made smaller
// by the frame when it appears.  Without a frame (no window manager) nothing changes.
#include <QMargins>
#include <QObject>
#include <QSize>

class QWidget;

namespace tavelor {

// The size of the window inside a frame with these margins, for an outer size `outer`.
QSize sizeInsideFrame(QSize outer, QMargins frame);

class OuterSize : public QObject {
public:
  // Gives `window` the size `outer` now and keeps watch until its frame is known.  The object
  // is the window's child.
  OuterSize(QWidget *window, QSize outer);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void applyOnceTheFrameIsKnown();

  QWidget *window_;
  QSize outer_;
};

} // namespace tavelor
