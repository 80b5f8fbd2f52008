#pragma once
// The window on the LabJack card as the program wires it: the watch over the link, the card's
// worker against the emulated device, the probe that answers as an event, a manual clock.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "card/labjack_port_io.h"
#include "cycle/controller_observer.h"
#include "helpers/labjack_emulator.h"
#include "helpers/temp_dir.h"
#include "model/tick_clock.h"
#include "ui/labjack_link_watch.h"
#include "ui/labjack_prober.h"
#include "ui/main_window.h"

namespace tavelor::testing {

class LabJackWindowTest : public ::testing::Test, public ControllerObserver {
protected:
  static LabJackTiming quickTiming() {
    LabJackTiming timing;
    timing.firstBackoff = std::chrono::milliseconds(10);
    return timing;
  }

  // Builds the parts and sets the window up; set-up never waits for the device.
  void start(LabJackTiming timing = quickTiming()) {
    watch = std::make_unique<LabJackLinkWatch>(QStringLiteral("127.0.0.1"),
                                               [this](const std::string &line) {
                                                 std::lock_guard lock(mutex);
                                                 lines.push_back(line);
                                               });
    io = std::make_unique<LabJackPortIo>(
        LabJackEndpoint{"127.0.0.1", device->port()}, std::nullopt,
        [this](const LinkEvent &event) { watch->post(event); }, std::move(timing));
    card = std::make_unique<InterfaceCard>(*io, kDefaultPort);
    prober = std::make_unique<LabJackProber>(*io);
    controller = std::make_unique<Controller>(Controller::Environment{*card, clock, dir.path()});
    controller->setProber(prober.get());
    controller->addObserver(this);
    window = std::make_unique<MainWindow>(*controller, MainWindow::Environment{QSize(800, 600)});
    ASSERT_TRUE(window->loadConfiguration().result.ok());
    window->setupMainWindow();
    window->show();
    watch->attach(controller.get());
  }
  // The parts in the order the program drops them.
  void stop() {
    if (watch)
      watch->attach(nullptr);
    window.reset();
    controller.reset();
    prober.reset();
    io.reset();
    watch.reset();
    probes.clear();
    boxTexts.clear();
  }
  void TearDown() override { stop(); }

  void onProbe(std::uint16_t, bool answers) override { probes.push_back(answers); }

  // Handles events until `done`; false when 5 s pass first.
  static bool runUntil(const std::function<bool()> &done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < until)
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
  }
  // Runs until a line starting with `prefix` has come and its consequences are handled.
  void runUntilLine(const std::string &prefix) {
    ASSERT_TRUE(runUntil([&] { return count(prefix) > 0; })) << prefix;
    for (int i = 0; i < 20; ++i)
      QApplication::processEvents();
  }
  // Closes every message box that opens, also inside its own loop, and keeps its text.
  void closeBoxes() {
    if (boxCloser.isActive())
      return;
    QObject::connect(&boxCloser, &QTimer::timeout, [this] {
      if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
        boxTexts.push_back(box->text());
        box->accept();
      }
    });
    boxCloser.start(0);
  }
  std::size_t count(const std::string &prefix) {
    std::lock_guard lock(mutex);
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string &l) { return l.rfind(prefix, 0) == 0; }));
  }

  // The device outlives the card; stop() drops the rest in order.
  std::unique_ptr<LabJackEmulator> device = std::make_unique<LabJackEmulator>();
  std::unique_ptr<LabJackLinkWatch> watch;
  std::unique_ptr<LabJackPortIo> io;
  std::unique_ptr<InterfaceCard> card;
  std::unique_ptr<LabJackProber> prober;
  std::unique_ptr<Controller> controller;
  std::unique_ptr<MainWindow> window;
  TempDir dir{"tavelor-labjack"};
  ManualTickClock clock{1000};
  std::mutex mutex;
  std::vector<std::string> lines;
  std::vector<bool> probes; // the controller's probe answers, in order
  std::vector<QString> boxTexts;
  QTimer boxCloser;
};

} // namespace tavelor::testing
