/*
 * Asks the kernel for a send buffer of 1 MiB (1 << 20 bytes) on the socket of Qt's own X11
 * connection.
 */
#include "ui/x11_send_buffer.h"

#include <QGuiApplication>

#ifdef TAVELOR_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <sys/socket.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#endif

namespace tavelor {

namespace {
// A whole tool window's pixels and then some; the kernel caps it at net.core.wmem_max.
constexpr int kSendBufferBytes = 1 << 20;
} // namespace

void makeRoomForPixelsToTheXServer([[maybe_unused]] const char *program) {
#ifdef TAVELOR_HAVE_XCB
  auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 == nullptr || x11->connection() == nullptr)
    return;
  // The descriptor still belongs to the connection and must not be closed here.
  const int fd = xcb_get_file_descriptor(x11->connection());
  // A size above the kernel's cap is cut down without an error, so only an outright failure is
  // reported.
  if (::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSendBufferBytes, sizeof kSendBufferBytes) != 0)
    std::fprintf(stderr, "%s: the connection to the X server keeps its send buffer: %s\n", program,
                 std::strerror(errno));
#endif
}

} // namespace tavelor
