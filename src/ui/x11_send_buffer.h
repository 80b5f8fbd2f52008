#pragma once
// Room on the way to the X server.  The window's pixels go through the connection (see
// x11_flushes.h), and a tool window's refresh sends some hundred kilobytes at once: with the
// socket's usual send buffer the program then waits for the X server to read them, and wakes
// once more for every such wait, twice a refresh.  A larger buffer lets it hand them over and
// sleep until the next tick.  Call once the QApplication is made; elsewhere than on X11 it does
// nothing.  A buffer that cannot be enlarged is told once on stderr by `program`.
namespace tavelor {

void makeRoomForPixelsToTheXServer(const char *program);

} // namespace tavelor
