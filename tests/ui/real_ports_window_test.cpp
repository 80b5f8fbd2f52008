// `tavelor`'s window on the real-port layer: it runs with an empty effective capability set,
// the capability rises only for the one kernel call that opens the card's ports, and ports the
// kernel refuses give one error message and one line, after which the cycle runs on.  The
// kernel call is a stand-in that refuses, so no test reaches a real port.
#if defined(__x86_64__) || defined(__i386__)

#include "main_window_fixture.h"

#include <QMessageBox>

#include <cerrno>
#include <cstdio>

#include "card/linux_port_io.h"
#include "card/raw_io_capability.h"
#include "modal_helpers.h"

namespace tavelor::testing {
namespace {

std::uint64_t effectiveSet() {
  const auto sets = threadCapabilities();
  return sets ? sets->effective : ~std::uint64_t{0};
}

// The window's life as `tavelor` leads it, as far as the test's privileges allow; returns
// what went wrong, empty when nothing did.
std::string runWindowOnRealPorts() {
  if (!confineToRawIo())
    return "confineToRawIo failed\n";
  const bool permitted = (threadCapabilities()->permitted & kRawIoBit) != 0;

  std::string failures;
  std::vector<std::string> lines;
  int kernelCalls = 0;
  LinuxPortIo ports(
      [&lines](const std::string &line) { lines.push_back(line); },
      [&](std::uint16_t, unsigned) {
        ++kernelCalls;
        if (effectiveSet() != (permitted ? kRawIoBit : 0))
          failures += "effective set at the kernel call: " + std::to_string(effectiveSet()) + "\n";
        return EPERM;
      });
  InterfaceCard card{ports, kDefaultPort};
  ManualTickClock clock(1000);
  TempDir dir;
  Controller controller({card, clock, dir.path()});
  MainWindow window(controller, {QSize(800, 600)});
  if (!window.loadConfiguration().result.ok())
    return "the configuration did not load\n";

  int boxes = 0;
  QString text;
  [[maybe_unused]] auto ran = test::whenModal([&](QWidget *modal) {
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
      ++boxes;
      text = box->text();
      box->accept();
    }
  });
  window.setupMainWindow();
  window.show();
  QApplication::processEvents();

  int ticks = 0;
  int ticksWithCapability = 0;
  controller.startCycle();
  // One whole cycle of the default method, both valves stepping on the way.
  for (std::uint32_t t = 0; t <= 120000; t += 3000) {
    clock.set(controller.cycleStartTick() + t);
    controller.onCycleTick();
    ++ticks;
    ticksWithCapability += effectiveSet() != 0;
  }
  controller.stopCycle();

  if (boxes != 1 || text != QStringLiteral("Interface XLD-48 error"))
    failures += std::to_string(boxes) + " message boxes, the first: " + text.toStdString() + "\n";
  if (lines.size() != 1)
    failures += std::to_string(lines.size()) + " lines on standard error instead of one\n";
  if (kernelCalls != 1)
    failures += std::to_string(kernelCalls) + " kernel calls for the card's one port pair\n";
  if (ticks != 41 || ticksWithCapability != 0)
    failures += std::to_string(ticksWithCapability) + " of " + std::to_string(ticks) +
                " ticks ran with a capability in the effective set\n";
  if (effectiveSet() != 0)
    failures += "the effective set is not empty after the cycle\n";
  return failures;
}

TEST(RealPortsWindow, RunsWithoutAnEffectiveCapabilityAndReportsTheRefusedPortsOnce) {
  // The child starts afresh rather than as a copy of this process and its window system.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string failures = runWindowOnRealPorts();
        std::fputs(failures.c_str(), stderr);
        std::_Exit(failures.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace tavelor::testing

#endif
