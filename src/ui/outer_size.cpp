#include "ui/outer_size.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace tavelor {

QSize sizeInsideFrame(QSize outer, QMargins frame) {
  return QSize(outer.width() - frame.left() - frame.right(),
               outer.height() - frame.top() - frame.bottom())
      .expandedTo(QSize(1, 1));
}

OuterSize::OuterSize(QWidget *window, QSize outer)
    : QObject(window), window_(window), outer_(outer) {
  window_->resize(outer_);
  window_->installEventFilter(this);
}

// The frame comes with the first showing or, on a window manager that adds it later, with the
// move that reparenting into the frame reports.
bool OuterSize::eventFilter(QObject *watched, QEvent *event) {
  if (watched == window_) {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
      applyOnceTheFrameIsKnown();
      break;
    default:
      break;
    }
  }
  return QObject::eventFilter(watched, event);
}

void OuterSize::applyOnceTheFrameIsKnown() {
  const QWindow *handle = window_->windowHandle();
  if (handle == nullptr || !window_->isVisible())
    return;
  const QMargins frame = handle->frameMargins();
  if (frame.isNull())
    return;
  window_->removeEventFilter(this);
  // Only a window still at its first size: the operator's own size, or a maximized window,
  // stays as it is.
  if (window_->size() == outer_ && window_->windowState() == Qt::WindowNoState)
    window_->resize(sizeInsideFrame(outer_, frame));
}

} // namespace tavelor
