#pragma once
// A bare Controller as the program starts it: a simulated card, a manual clock, a recording
// view and a start-up directory of its own, with the chart of an 800 x 600 screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cycle/controller.h"
#include "helpers/field_text.h"
#include "helpers/recording_view.h"
#include "helpers/temp_dir.h"
#include "model/ids.h"
#include "model/tick_clock.h"
#include "sim/simulated_card.h"

namespace tavelor {

inline void PrintTo(const AccessEntry &a, std::ostream *os) {
  static const char *const kinds[] = {"outw", "outb", "inb"};
  *os << kinds[static_cast<int>(a.kind)] << " 0x" << std::hex << a.port << " 0x" << a.value
      << std::dec;
  if (a.count != 1)
    *os << " x" << a.count;
}

namespace testing {

inline constexpr std::uint16_t kBase = 0x23A;
inline constexpr std::uint16_t kDac15 = 0x04CD; // 1.5 V: 1228.50... counts

// A card access sequence written down as the program makes it.
struct Accesses {
  explicit Accesses(std::uint16_t cardBase = kBase) : base(cardBase) {}

  std::uint16_t base;
  std::vector<AccessEntry> entries;

  // The DAC word to the base, then the control byte.
  Accesses &outputs(std::uint16_t dac, std::uint8_t latchByte) {
    entries.push_back({AccessKind::kOutWord, base, dac, 1});
    return control(latchByte);
  }
  // The raised control byte, 1001 reads of the control port, the byte without valve bits.
  Accesses &pulse(std::uint8_t raised, std::uint8_t after) {
    control(raised);
    entries.push_back({AccessKind::kInByte, controlPort(), 0xFF, 1001});
    return control(after);
  }
  Accesses &probe(std::uint8_t answer) {
    entries.push_back({AccessKind::kInByte, base, answer, 1});
    return *this;
  }
  // `n` output writes of the same word and byte.
  Accesses &repeat(int n, std::uint16_t dac, std::uint8_t latchByte) {
    for (int i = 0; i < n; ++i)
      outputs(dac, latchByte);
    return *this;
  }

private:
  std::uint16_t controlPort() const { return static_cast<std::uint16_t>(base + 1); }
  Accesses &control(std::uint8_t value) {
    entries.push_back({AccessKind::kOutByte, controlPort(), value, 1});
    return *this;
  }
};

using Calls = std::vector<std::string>;

// What a case does to the controller before the step it checks.
using Prepare = std::function<void(Controller &)>;
inline void rotateByHand(Controller &c) { c.menuCommand(id::kRotatingStart); }

// The calls that begin with one of `prefixes` ("mark 41" keeps the method entries' marks).
inline Calls callsOf(const Calls &calls, std::initializer_list<std::string_view> prefixes) {
  Calls kept;
  for (const std::string &c : calls)
    for (std::string_view p : prefixes)
      if (std::string_view(c).substr(0, p.size()) == p) {
        kept.push_back(c);
        break;
      }
  return kept;
}

class ControllerTest : public ::testing::Test {
protected:
  // Builds the controller on a card answering at `cardBase` (none: no card), loads the
  // configuration file of the folder (or the defaults) and runs the set-up.
  void start(std::optional<std::uint16_t> cardBase = kBase) {
    simulated = std::make_unique<SimulatedCard>(cardBase);
    card = std::make_unique<InterfaceCard>(*simulated, kDefaultPort);
    controller = std::make_unique<Controller>(Controller::Environment{*card, clock, dir.path()});
    controller->setView(&view);
    controller->setCycleTimer(&view);
    controller->setChartRect(chartRectForScreen(800, 600));
    const LoadOutcome loaded = controller->loadConfiguration();
    ASSERT_TRUE(loaded.result.ok()) << loaded.result.reason;
    if (afterLoad)
      afterLoad(loaded);
    controller->setUp();
  }
  // Started, with the start-up's accesses and calls taken away.
  void startQuietly() {
    start();
    takeLog();
    view.take();
  }

  std::vector<AccessEntry> takeLog() {
    std::vector<AccessEntry> log(simulated->log().begin(), simulated->log().end());
    simulated->clearLog();
    return log;
  }
  // Sets the clock to `msSinceStart` after the cycle's start and delivers one tick.
  CycleTickStep tickAt(std::uint32_t msSinceStart) {
    clock.set(controller->cycleStartTick() + msSinceStart);
    return controller->onCycleTick();
  }
  // The operator types `text` key by key at the end of a schedule field: a report per key.
  void type(int fieldId, const std::string &text) {
    std::string held = boundFieldText(working(), fieldId).str();
    for (char c : text) {
      held += c;
      controller->fieldNotified(fieldId, held, true);
    }
  }

  Controller &ctl() { return *controller; }
  const MethodRecord &working() { return controller->records().workingMethod; }
  const MethodTable &table() { return controller->records().image.table; }

  // Runs between the load and the set-up, as the program's start does (the station).
  std::function<void(const LoadOutcome &)> afterLoad;
  TempDir dir{"tavelor-controller"};
  ManualTickClock clock{1000};
  RecordingView view;
  std::unique_ptr<SimulatedCard> simulated;
  std::unique_ptr<InterfaceCard> card;
  std::unique_ptr<Controller> controller;
};

} // namespace testing
} // namespace tavelor
