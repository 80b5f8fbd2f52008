// Tavelor on the XLD-48 card: the card's real I/O ports, reached with CAP_SYS_RAWIO alone.
#include <QApplication>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/app_main.h"
#include "ui/x11_flushes.h"
#include "card/linux_port_io.h"
#include "card/raw_io_capability.h"
#include "cycle/cycle_tick.h"

int main(int argc, char **argv) {
  using namespace tavelor;
  // Capabilities belong to each thread: confine them before the toolkit starts any, so that
  // no thread of the program holds more than the permitted CAP_SYS_RAWIO.
  if (!confineToRawIo())
    std::fprintf(stderr, "tavelor: cannot lower the program's capabilities: %s\n",
                 std::strerror(errno));
  copyPixelsToTheXServer();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tavelor"));

  LinuxPortIo ports([](const std::string &line) { std::fprintf(stderr, "%s\n", line.c_str()); });
  InterfaceCard card{ports};
  SteadyTickClock clock;
  return runTavelor(app, AppParts{card, clock, kCycleTimerMs, {}});
}
