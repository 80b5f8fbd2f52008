// Tavelor on the XLD-48 card: the card's real I/O ports, reached with CAP_SYS_RAWIO alone.
#include <QApplication>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/app_main.h"
#include "app/card_option.h"
#include "app/labjack_app.h"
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
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tavelor"));

  // The card: the I/O ports, or a LabJack with --card.
  const CardOptionResult chosen = parseCardOptions(
      std::vector<std::string>(argv + 1, argv + argc)); // argv as Qt left it
  if (!chosen.option) {
    std::fprintf(stderr, "tavelor: %s\n%s", chosen.error.c_str(), cardUsage());
    return 2;
  }
  if (chosen.option->labjack)
    return runOnLabJack(app, *chosen.option);

  LinuxPortIo ports([](const std::string &line) { std::fprintf(stderr, "%s\n", line.c_str()); });
  InterfaceCard card{ports, kDefaultPort};
  SteadyTickClock clock;
  return runTavelor(app, AppParts{card, clock, kCycleTimerMs, {}});
}
