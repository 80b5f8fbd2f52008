/*
 * Turns X11 visibility events into calls of onChange_. attach() asks for the events of the current
 * native window and remembers its id; the application-wide filter then picks out that window's
 * events and calls back only when the state flips. Built without TAVELOR_HAVE_XCB, neither does
 * anything.
 */
#include "ui/window_cover_watch.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>

#ifdef TAVELOR_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace tavelor {

WindowCoverWatch::WindowCoverWatch(QWidget *window, std::function<void(bool)> onChange)
    : QObject(window), window_(window), onChange_(std::move(onChange)) {
  QCoreApplication::instance()->installNativeEventFilter(this);
}

WindowCoverWatch::~WindowCoverWatch() {
  // The application object may already be gone, and its filter list with it.
  if (QCoreApplication *app = QCoreApplication::instance())
    app->removeNativeEventFilter(this);
}

void WindowCoverWatch::attach() {
#ifdef TAVELOR_HAVE_XCB
  auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection())
    return;
  const auto id = static_cast<xcb_window_t>(window_->winId());
  if (id == attached_)
    return;
  xcb_connection_t *c = x11->connection();
  // Adds to the events Qt asked for; the one round trip happens once per native window.
  xcb_get_window_attributes_reply_t *attributes =
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr);
  if (!attributes)
    return;
  // The request replaces this client's whole mask: the visibility bit alone would cut off the
  // events Qt lives on.
  const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE;
  std::free(attributes);
  xcb_change_window_attributes(c, id, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(c);
  // Set last, so an attach that gave up above is tried again at the next call.
  attached_ = id;
#endif
}

bool WindowCoverWatch::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) {
#ifdef TAVELOR_HAVE_XCB
  if (attached_ == 0 || eventType != "xcb_generic_event_t")
    return false;
  const auto *event = static_cast<const xcb_generic_event_t *>(message);
  // The top bit only marks events sent by another client; the rest is the type.
  if ((event->response_type & 0x7F) != XCB_VISIBILITY_NOTIFY)
    return false;
  const auto *visibility = reinterpret_cast<const xcb_visibility_notify_event_t *>(event);
  if (visibility->window != attached_)
    return false;
  // Partly obscured counts as uncovered.
  const bool covered = visibility->state == XCB_VISIBILITY_FULLY_OBSCURED;
  if (covered != covered_) {
    covered_ = covered;
    onChange_(covered);
  }
#else
  (void)eventType;
  (void)message;
#endif
  return false;
}

} // namespace tavelor
