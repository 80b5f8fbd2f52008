#pragma once
// One cycle timer tick without a window: the elapsed time, what is due, the card writes, the
// cursor column and the restart, in the order the runner needs them.  The window shows the
// time and moves the cursor through `display`, between the card work and the restart.
#include <cstdint>

#include "card/interface_card.h"
#include "cycle/cycle_tick.h"
#include "cycle/schedule.h"
#include "cycle/tick_clock.h"
#include "model/records.h"

namespace tavelor {

// The runner's state, as members of whoever owns it (the main window).
struct CycleRunner {
  InterfaceCard &card;
  const TickClock &clock;
  Schedule &schedule;
  std::uint32_t &cycleStartTick;
  std::uint8_t &controlLatch;
  RunState runState;
  const MethodRecord &method; // Direction and OutputMode
  const DeviceSettings &live;
  std::int16_t chartLeft;
};

struct CycleTickStep {
  Real6 t;                  // elapsed cycle time in minutes
  DueValves due;            // the valves pulsed on this tick
  std::int16_t cursorX = 0; // the cursor's column for t
  bool restarted = false;   // the cycle length was reached: indexes 0, start taken anew
};

// Shows the tick's time and cursor; called once per tick before the restart test.
class TickDisplay {
public:
  virtual void show(const CycleTickStep &step) = 0;

protected:
  ~TickDisplay() = default;
};

// Elapsed minutes, due entries, applyOutputs, pulseValves (also with no valve due), the cursor
// column, `display`, and the restart when t has reached the cycle length.
CycleTickStep runCycleTick(CycleRunner &runner, TickDisplay *display = nullptr);

} // namespace tavelor
