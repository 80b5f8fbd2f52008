// Tavelor on the XLD-48 card: the card's real I/O ports, reached with CAP_SYS_RAWIO alone; or
// on a LabJack T7 or T4 or any Modbus device by its register map, which need no privilege.
#include <QApplication>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/app_main.h"
#include "app/card_option.h"
#include "app/card_trace.h"
#include "app/display_open.h"
#include "app/http_program_options.h"
#include "app/instance_guard.h"
#include "app/labjack_app.h"
#include "app/record_key_option.h"
#include "app/tavelor_options.h"
#include "card/linux_port_io.h"
#include "card/observed_port_io.h"
#include "card/raw_io_capability.h"
#include "cycle/cycle_tick.h"
#include "model/config_file.h"
#include "ui/x11_flushes.h"

// Settles the command line, the broker, socket and page options, the record key and the card
// choice before the display is opened, so a usage error ends the program without a window. Then
// the card decides the way: a Modbus card goes to runOnLabJack, the I/O ports are set up here and
// go to runTavelor.
int main(int argc, char **argv) {
  using namespace tavelor;
  // Taken before anything else, because the trace and the station are both given this moment as
  // the program's start.
  const auto start = std::chrono::steady_clock::now();
  // Help and version need no display and touch no port.
  TavelorOptions options;
  // A value means that the program is to end now with that exit code; otherwise the callbacks from
  // tavelorProgram have filled `options`.
  if (const auto done = answerCommandLine(tavelorProgram(options), argc, argv))
    return *done;
  if (const std::string wrong = finishMqttOptions(options.mqtt, captureStartupDirectory());
      !wrong.empty()) {
    std::fprintf(stderr, "tavelor: %s\n", wrong.c_str());
    return kExitUsage;
  }
  if (const std::string wrong =
          finishSocketOptions(options.socket, captureStartupDirectory(), ::geteuid());
      !wrong.empty()) {
    std::fprintf(stderr, "tavelor: %s\n", wrong.c_str());
    return kExitUsage;
  }
  if (!webOptionsUsable(options.web, "tavelor"))
    return kExitUsage;
  std::shared_ptr<const SealKey> recordKey;
  if (!loadRecordKey("tavelor", options.recordKeyPath, recordKey))
    return kExitUsage;
  // The I/O ports are a choice too: an empty `option` means a refused command line, and
  // modbusCard() further down tells the two kinds apart.
  const CardOptionResult chosen = chooseCard(options.card, options.cardLines, options.modbus);
  if (!chosen.option) {
    std::fprintf(stderr, "tavelor: %s\n%s", chosen.error.c_str(), cardUsage());
    return kExitUsage;
  }
  if (!chosen.option->warning.empty())
    std::fprintf(stderr, "tavelor: %s\n", chosen.option->warning.c_str());
  // Capabilities belong to each thread: confine them before the toolkit starts any, so that
  // no thread of the program holds more than the permitted CAP_SYS_RAWIO.
  if (!confineToRawIo())
    std::fprintf(stderr, "tavelor: cannot lower the program's capabilities: %s\n",
                 std::strerror(errno));
  copyPixelsToTheXServer();
  const auto app = openDisplay("tavelor", argv[0]);
  if (!app)
    return 1;
  QApplication::setApplicationName(QStringLiteral("Tavelor"));
  // Made before the branch, since both kinds of card write to it.
  CardTrace trace("tavelor", options.tracePath, start);
  if (chosen.option->modbusCard())
    return runOnLabJack(*app, *chosen.option, start, &options.mqtt, &options.socket,
                        argumentsOf(argc, argv), trace, options.safeOnExit, &options.web,
                        recordKey, options.alarmCommand);

  // Accesses pass from `card` through `observed` to `ports`, and `observed` tells the trace of
  // them. Each object holds on to the one before it, so the order of declaration also keeps them
  // alive long enough.
  LinuxPortIo ports([](const std::string &line) { std::fprintf(stderr, "%s\n", line.c_str()); });
  ObservedPortIo observed(ports);
  observed.setListener(trace.listener());
  InterfaceCard card{observed, kDefaultPort};
  SteadyTickClock clock;
  AppParts parts{card, clock, kCycleTimerMs, {}};
  parts.afterTick = [&trace] { trace.tickEnded(); };
  parts.start = start;
  InstanceGuard guard;
  // The card's lock comes first: a program turned away from the card returns before it touches the
  // folder's lock. The outcome for the folder is not looked at here, because a second program in
  // the folder may still run.
  parts.beforeCardAccess = [&guard](std::uint16_t address) {
    if (!guardCard(guard, "tavelor", cardLockFolder(), cardKey(address), cardLabel(address)))
      return false;
    guardFolder(guard, "tavelor", ".");
    return true;
  };
  // Has to be asked after beforeCardAccess has run, since the folder's lock is taken there.
  parts.firstInFolder = [&guard] { return guard.firstInFolder(); };
  // The parts hold pointers into `options`, which lives in main until the run has returned.
  parts.mqtt = &options.mqtt;
  parts.socket = &options.socket;
  parts.web = &options.web;
  parts.arguments = argumentsOf(argc, argv);
  parts.safeOnExit = options.safeOnExit;
  parts.recordKey = std::move(recordKey);
  parts.alarmCommand = options.alarmCommand;
  return runTavelor(*app, parts);
}
