#pragma once
// How the window's pixels reach an X server.  Qt's X11 backing store hands them over in
// memory shared with the server, and before it paints into pixels that it handed over since
// the last round trip it waits for the server with one.  The time cursor repaints the column
// it shows at every step, so each step would wait for the server (16 times a second) and wake
// the program twice.  Copied through the connection instead, a step's two columns of a few
// kilobytes go without a reply.  Call before the QApplication is made; a QT_XCB_NO_MITSHM the
// user has set stays as it is.
namespace tavelor {

void copyPixelsToTheXServer();

} // namespace tavelor
