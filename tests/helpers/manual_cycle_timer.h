#pragma once
// The controller's cycle timer beside a manual clock: it keeps whether it runs and never
// fires; the test delivers the ticks itself.
#include "cycle/cycle_timer.h"

namespace tavelor::testing {

class ManualCycleTimer final : public CycleTimer {
public:
  void start() override {
    active_ = true;
    ++starts_;
  }
  void stop() override { active_ = false; }
  bool isActive() const { return active_; }
  int starts() const { return starts_; }

private:
  bool active_ = false;
  int starts_ = 0;
};

} // namespace tavelor::testing
