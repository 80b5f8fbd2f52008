#pragma once
// A real MainWindow on the offscreen platform, on a simulated card and a manual clock, in a
// start-up directory of its own.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "card/observed_port_io.h"
#include "helpers/manual_cycle_timer.h"
#include "helpers/temp_dir.h"
#include "model/tick_clock.h"
#include "sim/simulated_card.h"
#include "ui/chart_canvas.h"
#include "ui/command_menu.h"
#include "ui/edit_fields.h"
#include "ui/main_controls.h"
#include "ui/main_window.h"
#include "ui/radio_group.h"

namespace tavelor::testing {

class MainWindowTest : public ::testing::Test {
protected:
  // Builds and sets up the window; `beforeLoad` may place a configuration file first.
  void start(std::optional<std::uint16_t> cardBase = 0x23A) {
    simulated = std::make_unique<SimulatedCard>(cardBase);
    ports = std::make_unique<ObservedPortIo>(*simulated);
    card = std::make_unique<InterfaceCard>(*ports, kDefaultPort);
    controller = std::make_unique<Controller>(Controller::Environment{*card, clock, dir.path()});
    controller->setCycleTimer(&timer);
    window = std::make_unique<MainWindow>(*controller, MainWindow::Environment{QSize(800, 600)});
    const LoadOutcome loaded = window->loadConfiguration();
    ASSERT_TRUE(loaded.result.ok()) << loaded.result.reason;
    window->setupMainWindow();
    window->show();
    window->activateWindow();
    QApplication::processEvents();
  }

  void TearDown() override { window.reset(); }

  MainControls &controls() { return *window->controls(); }
  CommandMenu &menu() { return *window->commandMenu(); }
  std::vector<AccessEntry> takeLog() {
    std::vector<AccessEntry> log(simulated->log().begin(), simulated->log().end());
    simulated->clearLog();
    return log;
  }
  // Advances the manual clock and delivers one tick.
  void tickAt(std::uint32_t msSinceStart) {
    clock.set(controller->cycleStartTick() + msSinceStart);
    controller->onCycleTick();
  }

  TempDir dir{"tavelor-ui"};
  ManualTickClock clock{1000};
  ManualCycleTimer timer;
  std::unique_ptr<SimulatedCard> simulated;
  std::unique_ptr<ObservedPortIo> ports; // as the programs reach their card
  std::unique_ptr<InterfaceCard> card;
  std::unique_ptr<Controller> controller;
  std::unique_ptr<MainWindow> window;
};

inline AccessEntry outw(std::uint16_t port, std::uint16_t v) {
  return {AccessKind::kOutWord, port, v, 1};
}
inline AccessEntry outb(std::uint16_t port, std::uint16_t v) {
  return {AccessKind::kOutByte, port, v, 1};
}
inline AccessEntry inb(std::uint16_t port, std::uint16_t v, std::uint32_t n = 1) {
  return {AccessKind::kInByte, port, v, n};
}

} // namespace tavelor::testing
