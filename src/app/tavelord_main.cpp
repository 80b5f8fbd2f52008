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
#include <string>

#include "app/app_parts.h"
#include "app/card_trace.h"
#include "app/daemon_options.h"
#include "app/headless_run.h"
#include "app/instance_locks.h"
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

constexpr const char *kProgram = "tavelord";

std::string hexKey(std::uint16_t address) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%X", address);
  return text;
}

// The locks as a program without a screen takes them: a card that another program drives
// ends this one with one line; a second program in the folder goes on, keeping no state.
struct Locks {
  InstanceLock card;
  InstanceLock folder;

  bool takeCard(std::uint16_t address) {
    card = lockCard(cardLockFolder(), hexKey(address));
    if (card.state == LockState::kRefused) {
      std::fprintf(stderr, "%s: another Tavelor (process id %d) drives the card at $%X; this one ends\n",
                   kProgram, static_cast<int>(card.holder), address);
      return false;
    }
    if (!card.problem.empty())
      std::fprintf(stderr, "%s: %s; going on without that lock\n", kProgram,
                   messageText(card.problem).c_str());
    return true;
  }
  void takeFolder() {
    folder = lockFolder(".");
    if (folder.state == LockState::kUnavailable)
      std::fprintf(stderr, "%s: %s; going on without that lock, and without keeping the valve "
                           "positions and volume\n",
                   kProgram, messageText(folder.problem).c_str());
    else if (!folder.held())
      std::fprintf(stderr, "%s: another Tavelor (process id %d) works in this folder; this "
                           "one's valve positions and volume are not kept\n",
                   kProgram, static_cast<int>(folder.holder));
  }
};

} // namespace

int main(int argc, char **argv) {
  const auto start = std::chrono::steady_clock::now();
  DaemonOptions options;
  if (const auto done = answerCommandLine(daemonProgram(options), argc, argv))
    return *done;
  if (const std::string wrong = finishDaemonOptions(options); !wrong.empty()) {
    std::fprintf(stderr, "%s: %s\n", kProgram, wrong.c_str());
    return kExitUsage;
  }
  if (options.kind == DaemonCard::kLabJack) {
    std::fprintf(stderr, "%s: --card labjack is not available in this program yet\n", kProgram);
    return kExitUsage;
  }
#ifndef TAVELOR_HAVE_PORTS
  if (options.kind == DaemonCard::kPort) {
    std::fprintf(stderr, "%s: this processor has no I/O ports; --card port is not available\n",
                 kProgram);
    return kExitUsage;
  }
#endif
  // The folder is the program's current folder, as it is the window programs'.
  if (!options.folder.empty() && ::chdir(options.folder.c_str()) != 0) {
    const int error = errno;
    std::fprintf(stderr, "%s: cannot work in %s: %s\n", kProgram, options.folder.c_str(),
                 std::strerror(error));
    return 1;
  }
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
#ifdef TAVELOR_HAVE_PORTS
  // Before Qt starts a thread: none of them holds more than CAP_SYS_RAWIO.
  if (options.kind == DaemonCard::kPort && !confineToRawIo())
    std::fprintf(stderr, "%s: cannot lower the program's capabilities: %s\n", kProgram,
                 std::strerror(errno));
#endif
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Tavelor"));
  CardTrace trace(kProgram, options.sim.tracePath, start);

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
  const unsigned speed = options.kind == DaemonCard::kSim ? options.sim.speed : 1;
  SteadyTickClock clock(speed);
  AppParts parts{card, clock, cyclePeriodMs(speed)};
  parts.afterTick = [&trace] { trace.tickEnded(); };
  parts.program = kProgram;
  parts.cardKind = options.kind == DaemonCard::kSim ? "simulated" : "ports";
  parts.start = start;
  Locks locks;
  const bool lockCardToo = options.kind == DaemonCard::kPort;
  parts.beforeCardAccess = [&locks, lockCardToo](std::uint16_t address) {
    if (lockCardToo && !locks.takeCard(address))
      return false;
    locks.takeFolder();
    return true;
  };
  parts.firstInFolder = [&locks] { return locks.folder.held(); };
  parts.mqtt = &options.sim.mqtt;
  parts.socket = &options.sim.socket;
  parts.arguments = argc > 1 ? std::vector<std::string>(argv + 1, argv + argc)
                             : std::vector<std::string>();
  parts.timeFactor = speed;
  parts.safeOnExit = options.sim.safeOnExit;
  const int code = runHeadless(app, parts);
  trace.flush();
  return code;
}
