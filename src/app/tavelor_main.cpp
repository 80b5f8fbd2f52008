// Tavelor on the XLD-48 card: the card's real I/O ports, reached with CAP_SYS_RAWIO alone.
#include <QApplication>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/app_main.h"
#include "app/display_open.h"
#include "app/instance_guard.h"
#include "app/tavelor_options.h"
#include "card/linux_port_io.h"
#include "card/raw_io_capability.h"
#include "cycle/cycle_tick.h"

int main(int argc, char **argv) {
  using namespace tavelor;
  // Help and version need no display and touch no port.
  TavelorOptions options;
  if (const auto done = answerCommandLine(tavelorProgram(options), argc, argv))
    return *done;
  // Capabilities belong to each thread: confine them before the toolkit starts any, so that
  // no thread of the program holds more than the permitted CAP_SYS_RAWIO.
  if (!confineToRawIo())
    std::fprintf(stderr, "tavelor: cannot lower the program's capabilities: %s\n",
                 std::strerror(errno));
  const auto app = openDisplay("tavelor", argv[0]);
  if (!app)
    return 1;
  QApplication::setApplicationName(QStringLiteral("Tavelor"));

  LinuxPortIo ports([](const std::string &line) { std::fprintf(stderr, "%s\n", line.c_str()); });
  InterfaceCard card{ports};
  SteadyTickClock clock;
  AppParts parts{card, clock, kCycleTimerMs, {}};
  InstanceGuard guard;
  parts.beforeCardAccess = [&guard](std::uint16_t address) {
    if (!guardCard(guard, "tavelor", kCardLockFolder, cardKey(address), cardLabel(address)))
      return false;
    guardFolder(guard, "tavelor", ".");
    return true;
  };
  return runTavelor(*app, parts);
}
