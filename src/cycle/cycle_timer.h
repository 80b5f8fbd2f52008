#pragma once
// The controller's heartbeat: the 55 ms timer whose ticks drive a running cycle.  The
// controller starts it at Run and stops it when the cycle ends; whoever implements it calls
// Controller::onCycleTick on each tick (a precise Qt timer in the programs, the test itself
// with a manual clock).
namespace tavelor {

class CycleTimer {
public:
  // Starting it while it runs restarts it: there is never a second one.
  virtual void start() = 0;
  virtual void stop() = 0;

protected:
  ~CycleTimer() = default;
};

} // namespace tavelor
