#pragma once
// Tells when a top-level window is wholly covered by other windows.  Qt reports a window that
// is unmapped or minimized as not exposed, but on X11 a window under others stays exposed; the
// X server's visibility events say it.  Elsewhere (other platforms, the offscreen platform of
// the tests, a compositing window manager that never covers a window) the window never counts
// as covered.
#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>
#include <functional>

class QWidget;

namespace tavelor {

class WindowCoverWatch : public QObject, public QAbstractNativeEventFilter {
public:
  // `onChange(covered)` is called on the GUI thread whenever the state changes.
  WindowCoverWatch(QWidget *window, std::function<void(bool)> onChange);
  ~WindowCoverWatch() override;

  // Asks the X server for the window's visibility events, once per native window; call it
  // when the window is shown.
  void attach();

  bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
  QWidget *window_;
  std::function<void(bool)> onChange_;
  std::uint32_t attached_ = 0; // the native window that reports to us
  bool covered_ = false;
};

} // namespace tavelor
