#pragma once
// Start-up, message loop and shutdown, shared by both programs; they differ only in the card.
#include <functional>

#include "card/interface_card.h"
#include "cycle/cycle_tick.h"
#include "model/tick_clock.h"

class QApplication;

namespace tavelor {

class MainWindow;

struct AppParts {
  InterfaceCard &card;
  TickClock &clock;
  unsigned timerPeriodMs = kCycleTimerMs;
  // Runs once the main window is shown (the card monitor of the simulated program).
  std::function<void(MainWindow &)> afterShow;
};

// Returns the process's exit code: 0 after Exit or close, the error number after a failed
// read of the configuration file.
int runTavelor(QApplication &app, AppParts parts);

} // namespace tavelor
