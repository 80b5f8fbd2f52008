/*
 * Forwards a QTimer's timeouts as tick and keeps its own active flag, so manual mode counts as
 * running though the timer never starts.
 */
#include "ui/cycle_timer.h"

namespace tavelor {

CycleTimer::CycleTimer(unsigned periodMs, bool manual, QObject *parent)
    : QObject(parent), periodMs_(periodMs), manual_(manual) {
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setInterval(static_cast<int>(periodMs));
  connect(&timer_, &QTimer::timeout, this, &CycleTimer::tick);
}

void CycleTimer::start() {
  active_ = true;
  if (!manual_)
    timer_.start();
}

void CycleTimer::stop() {
  active_ = false;
  timer_.stop();
}

} // namespace tavelor
