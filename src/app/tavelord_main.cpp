// Tavelor without a screen: the station on Qt Core alone, for a service or a rack PC; the
// same controller, station and remote control as the window programs.
#include <QCoreApplication>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "app/app_parts.h"
#include "app/card_option.h"
#include "app/card_trace.h"
#include "app/daemon_options.h"
#include "app/headless_run.h"
#include "app/http_program_options.h"
#include "app/instance_locks.h"
#include "app/labjack_lock_key.h"
#include "app/labjack_parts.h"
#include "app/record_key_option.h"
#include "card/observed_port_io.h"
#include "cycle/cycle_tick.h"
#include "model/config_file.h"
#include "model/message_text.h"
#include "sim/simulated_card.h"
#ifdef TAVELOR_HAVE_PORTS
#include "card/linux_port_io.h"
#include "card/raw_io_capability.h"
#endif

namespace {

using namespace tavelor;

// The one name used for the messages, the trace and the station's program name.
constexpr const char *kProgram = "tavelord";

// The locks as a program without a screen takes them: a card that another program drives
// ends this one with one line; a second program in the folder goes on, keeping no state.
struct Locks {
  // Left as constructed for the simulated card, for which takeCard is not called.
  InstanceLock card;
  // Whether this is held decides if the program counts as the first in the folder.
  InstanceLock folder;

  // Only a refusal, meaning another program has the card, gives false. When the lock cannot be
  // made for some other reason, the problem is printed and the station runs without it.
  bool takeCard(const std::string &key, const std::string &name) {
    // Kept in the member rather than a local, so the lock lasts as long as `Locks`, which main
    // holds across the whole run.
    card = lockCard(cardLockFolder(), key);
    if (card.state == LockState::kRefused) {
      std::fprintf(stderr,
                   "%s: another Tavelor (process id %d) drives the card at %s; this one ends\n",
                   kProgram, static_cast<int>(card.holder), name.c_str());
      return false;
    }
    if (!card.problem.empty())
      std::fprintf(stderr, "%s: %s; going on without that lock\n", kProgram,
                   messageText(card.problem).c_str());
    return true;
  }
  // Returns nothing because no outcome ends the program: a missing folder lock only costs it the
  // kept state. The two messages differ in what is known: the reason when no lock could be had,
  // the holder's process id when another program has it.
  void takeFolder() {
    folder = lockFolder(".");
    if (folder.state == LockState::kUnavailable)
      std::fprintf(stderr,
                   "%s: %s; going on without that lock, and without keeping the valve "
                   "positions and volume\n",
                   kProgram, messageText(folder.problem).c_str());
    else if (!folder.held())
      std::fprintf(stderr,
                   "%s: another Tavelor (process id %d) works in this folder; this "
                   "one's valve positions and volume are not kept\n",
                   kProgram, static_cast<int>(folder.holder));
  }
};

// The parts every card shares, then the run.  A card's own lock, when it has one, is taken
// in `parts.beforeCardAccess` before the folder's.
int runDaemon(QCoreApplication &app, AppParts &parts, const DaemonOptions &options, Locks &locks,
              CardTrace &trace, std::chrono::steady_clock::time_point start, int argc, char **argv,
              std::shared_ptr<const SealKey> recordKey) {
  // From here on the parts are filled in the same way for every card; the caller has already set
  // the card, its clock and, where needed, its lock.
  parts.afterTick = [&trace] { trace.tickEnded(); };
  parts.program = kProgram;
  parts.start = start;
  // The card's own beforeCardAccess is moved into the new callback before the assignment replaces
  // it; without that capture its lock would be lost. With --card port the call takes the card's
  // lock and then the folder's.
  parts.beforeCardAccess = [&locks,
                            cardLock = std::move(parts.beforeCardAccess)](std::uint16_t address) {
    // An empty function means that the card brought no check of its own, as with the simulated
    // one. A refusal returns before takeFolder, so a program that is about to end does not claim
    // the folder.
    if (cardLock && !cardLock(address))
      return false;
    locks.takeFolder();
    return true;
  };
  // False until beforeCardAccess has run, since takeFolder is called there; StationWiring uses the
  // answer to decide on the state file, the socket, the page and the broker.
  parts.firstInFolder = [&locks] { return locks.folder.held(); };
  // Pointers into the options of main, which must therefore outlive the run.
  parts.mqtt = &options.sim.mqtt;
  parts.socket = &options.sim.socket;
  parts.web = &options.sim.web;
  // Leaves out the program's own name: argc 3 gives argv[1] and argv[2]. The test keeps the range
  // from running backwards should argc be 0.
  parts.arguments =
      argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
  parts.safeOnExit = options.sim.safeOnExit;
  parts.recordKey = std::move(recordKey);
  parts.alarmCommand = options.sim.alarmCommand;
  const int code = runHeadless(app, parts);
  // After the run, so that its last accesses are in the file before the exit code goes back.
  trace.flush();
  return code;
}

} // namespace

// The order matters: the record key is loaded in the folder the program was started from, then
// --folder is entered, and the broker and socket options are finished after that. Capabilities are
// lowered before Qt exists, and a network card's lock is taken before its parts are built.
int main(int argc, char **argv) {
  const auto start = std::chrono::steady_clock::now();
  DaemonOptions options;
  if (const auto done = answerCommandLine(daemonProgram(options), argc, argv))
    return *done;
  if (const std::string wrong = finishDaemonOptions(options); !wrong.empty()) {
    std::fprintf(stderr, "%s: %s\n", kProgram, wrong.c_str());
    return kExitUsage;
  }
  // Before --folder: a key named from where the program was started.
  std::shared_ptr<const SealKey> recordKey;
  if (!loadRecordKey(kProgram, options.sim.recordKeyPath, recordKey))
    return kExitUsage;
  // Stays empty for the simulated card and the I/O ports; further down its presence selects the
  // network branch.
  std::optional<CardOption> labjackCard;
  if (options.kind == DaemonCard::kLabJack || options.kind == DaemonCard::kModbus) {
    const CardOptionResult chosen = chooseCard(options.card, options.cardLines, options.modbus);
    if (!chosen.option) {
      std::fprintf(stderr, "%s: %s\n", kProgram, chosen.error.c_str());
      return kExitUsage;
    }
    if (!chosen.option->warning.empty())
      std::fprintf(stderr, "%s: %s\n", kProgram, chosen.option->warning.c_str());
    labjackCard = chosen.option;
  }
#ifndef TAVELOR_HAVE_PORTS
  // Besides telling the user, this keeps `io` from being null below, where a build without ports
  // has no branch that would set it for this kind.
  if (options.kind == DaemonCard::kPort) {
    std::fprintf(stderr, "%s: this processor has no I/O ports; --card port is not available\n",
                 kProgram);
    return kExitUsage;
  }
#endif
  // The folder is the program's current folder, as it is the window programs'.
  if (!options.folder.empty() && ::chdir(options.folder.c_str()) != 0) {
    // Copied at once, before another library call can change errno.
    const int error = errno;
    std::fprintf(stderr, "%s: cannot work in %s: %s\n", kProgram, options.folder.c_str(),
                 std::strerror(error));
    return 1;
  }
  // Stands after the change of folder, unlike the record key above.
  if (const std::string wrong = finishMqttOptions(options.sim.mqtt, captureStartupDirectory());
      !wrong.empty()) {
    std::fprintf(stderr, "%s: %s\n", kProgram, wrong.c_str());
    return kExitUsage;
  }
  if (const std::string wrong =
          finishSocketOptions(options.sim.socket, captureStartupDirectory(), ::geteuid());
      !wrong.empty()) {
    std::fprintf(stderr, "%s: %s\n", kProgram, wrong.c_str());
    return kExitUsage;
  }
  if (!webOptionsUsable(options.sim.web, kProgram))
    return kExitUsage;
#ifdef TAVELOR_HAVE_PORTS
  // Before Qt starts a thread: none of them holds more than CAP_SYS_RAWIO.
  if (options.kind == DaemonCard::kPort && !confineToRawIo())
    std::fprintf(stderr, "%s: cannot lower the program's capabilities: %s\n", kProgram,
                 std::strerror(errno));
#endif
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Tavelor"));
  CardTrace trace(kProgram, options.sim.tracePath, start);

  Locks locks;
  if (labjackCard) {
    // One program per device, before the first connection, as in the window program.
    const CardLockName lock = networkCardLock(*labjackCard);
    // Taken here and not in beforeCardAccess, because the lock has to be held before LabJackParts
    // exists.
    if (!locks.takeCard(lock.key, lock.label))
      return 1;
    // Named, so that it lives until runDaemon has returned; the parts come from it.
    LabJackParts labjack(*labjackCard, trace);
    AppParts parts = labjack.parts();
    // Only one of the two calls of runDaemon is reached, so each may move the key away.
    return runDaemon(app, parts, options, locks, trace, start, argc, argv, std::move(recordKey));
  }

  // One of these two owns the card's ports and `io` points to it. They are declared ahead of
  // `observed`, which refers to them, and so are destroyed after it.
  std::unique_ptr<SimulatedCard> simulated;
  std::unique_ptr<PortIo> ports;
  PortIo *io = nullptr;
  if (options.kind == DaemonCard::kSim) {
    simulated = std::make_unique<SimulatedCard>(options.sim.cardAddress);
    io = simulated.get();
  }
#ifdef TAVELOR_HAVE_PORTS
  else {
    ports = std::make_unique<LinuxPortIo>(
        [](const std::string &line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    io = ports.get();
  }
#endif
  ObservedPortIo observed(*io);
  observed.setListener(trace.listener());
  InterfaceCard card{observed, kDefaultPort};
  // Only simulated time can be hurried. With the simulated card and a speed of 10, the clock, the
  // cycle period and timeFactor all get 10; with the real ports all three get 1, whatever the
  // options hold.
  const unsigned speed = options.kind == DaemonCard::kSim ? options.sim.speed : 1;
  SteadyTickClock clock(speed);
  AppParts parts{card, clock, cyclePeriodMs(speed)};
  parts.cardKind = options.kind == DaemonCard::kSim ? "simulated" : "ports";
  parts.timeFactor = speed;
  // Set before runDaemon, which wraps it and adds the folder's lock; the simulated card leaves it
  // empty.
  if (options.kind == DaemonCard::kPort)
    parts.beforeCardAccess = [&locks](std::uint16_t address) {
      return locks.takeCard(cardKey(address), cardLabel(address));
    };
  return runDaemon(app, parts, options, locks, trace, start, argc, argv, std::move(recordKey));
}
