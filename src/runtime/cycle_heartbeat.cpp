#include "runtime/cycle_heartbeat.h"

#include "cycle/controller.h"

namespace tavelor {

CycleHeartbeat::CycleHeartbeat(Controller &controller, unsigned periodMs, QObject *parent)
    : QObject(parent), controller_(controller) {
  // A coarse timer may fire up to 5 % late: a cycle's valve pulses would drift.
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setInterval(static_cast<int>(periodMs));
  connect(&timer_, &QTimer::timeout, this, &CycleHeartbeat::onTimeout);
  controller_.setCycleTimer(this);
}

CycleHeartbeat::~CycleHeartbeat() { controller_.setCycleTimer(nullptr); }

void CycleHeartbeat::start() { timer_.start(); }

void CycleHeartbeat::stop() { timer_.stop(); }

void CycleHeartbeat::onTimeout() {
  controller_.onCycleTick();
  emit ticked();
}

} // namespace tavelor
