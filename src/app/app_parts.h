#pragma once
// What a program gives the shared start-up: its card, clock and the parts that differ between
// the programs.  Plain C++: the window programs and the one without a screen take it alike.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "card/card_prober.h"
#include "card/interface_card.h"
#include "cycle/cycle_tick.h"
#include "model/tick_clock.h"

namespace tavelor {

class Controller;
class SealKey;
class Station;
class MainWindow;
struct MqttOptions;
struct SocketOptions;
struct WebOptions;
struct StationState;

struct AppParts {
  InterfaceCard &card;
  TickClock &clock;
  unsigned timerPeriodMs = kCycleTimerMs;
  // Runs once the main window is shown (the card monitor of the simulated program), with the
  // controller it shows.
  std::function<void(MainWindow &, Controller &)> afterShow = {};
  // Runs after every cycle tick's card work (the simulated program's trace flushes).
  std::function<void()> afterTick = {};
  // Runs with the controller and the station once both exist, before set-up, and with
  // nullptrs before they go: the parts that stop a cycle or note what they saw (the LabJack's
  // link watch) hold them in between.
  std::function<void(Controller *, Station *)> attach = {};
  // Runs once the state file was read, before set-up: the simulated card takes the valves'
  // expected positions as where they stand.
  std::function<void(const StationState &)> withStationState = {};
  // Names the program's messages and its desktop entry.
  const char *program = "tavelor";
  // The card's kind as the run record names it: "ports", "simulated", "labjack".
  std::string cardKind = "ports";
  // The program's start, the origin of the record's and the trace's milliseconds.
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  // Runs once the configuration file is read, before the first card access, with the card's
  // address; false ends the program with exit code 1.
  std::function<bool(std::uint16_t portAddress)> beforeCardAccess = {};
  // Whether this program may open the folder's control socket (the first in its folder);
  // none: it may.
  std::function<bool()> firstInFolder = {};
  // The MQTT bridge's options, finished; none or no URL: no bridge.
  const MqttOptions *mqtt = nullptr;
  // The control socket's options, finished; none or no path: the folder's own socket.
  const SocketOptions *socket = nullptr;
  // The page's options, checked; none or no address: no page.
  const WebOptions *web = nullptr;
  // How the card's identification is asked for; none: a read of its port, at once.
  CardProber *prober = nullptr;
  // For the run record's start: the command line after the program's name, and how much
  // faster than the wall clock the cycle runs.
  std::vector<std::string> arguments = {};
  unsigned timeFactor = 1;
  // --on-exit safe: the end of the program writes 0 V and every line low first.
  bool safeOnExit = false;
  // --record-key: the record's chain is sealed with it; none: no seals.
  std::shared_ptr<const SealKey> recordKey = {};
  // --alarm-command PROGRAM: started at each alarm raised; empty: none.
  std::string alarmCommand = {};
};

} // namespace tavelor
