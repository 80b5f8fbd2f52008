/*
 * Reports the controller's state to systemd and feeds its watchdog from a Qt timer. Observer
 * callbacks only queue sendStatus for a later turn of the event loop, which builds the line afresh
 * and sends it when it differs from lastStatus_. ready() opens this path and stopping() closes it.
 */
#include "runtime/service_notifier.h"

#include <systemd/sd-daemon.h>

#include <algorithm>

#include "cycle/controller.h"
#include "model/latin1_text.h"
#include "model/run_names.h"

namespace tavelor {

std::chrono::milliseconds watchdogPeriod(std::uint64_t watchdogUsec) {
  // Dividing by 2000 halves and turns microseconds into milliseconds: 30000000 gives 15000. Below
  // 2000 it gives 0, which would fire the timer on every turn of the loop, hence the 1.
  return std::chrono::milliseconds(std::max<std::uint64_t>(1, watchdogUsec / 2000));
}

std::string serviceStatusText(const Controller &controller) {
  // With lastIndex 9, slot 9 is number 0 and slot 7 is number 2.
  const MethodTable &table = controller.records().image.table;
  // The Methods menu numbers from its top, the highest slot: 0.
  const int number = table.lastIndex - table.currentIndex;
  return std::string(runStateName(controller.runState())) + ": method " + std::to_string(number) +
         " " + latin1ToUtf8(table.names[table.currentIndex].str());
}

ServiceNotifier::ServiceNotifier(Controller &controller, QObject *parent)
    : QObject(parent), controller_(controller) {
  controller_.addObserver(this);
  std::uint64_t usec = 0;
  if (sd_watchdog_enabled(0, &usec) > 0 && usec > 0) {
    watchdog_.setTimerType(Qt::PreciseTimer);
    watchdog_.setInterval(watchdogPeriod(usec));
    connect(&watchdog_, &QTimer::timeout, this, [] { sd_notify(0, "WATCHDOG=1"); });
    watchdog_.start();
  }
}

ServiceNotifier::~ServiceNotifier() { controller_.removeObserver(this); }

void ServiceNotifier::ready() {
  lastStatus_ = serviceStatusText(controller_);
  sd_notify(0, ("READY=1\nSTATUS=" + lastStatus_).c_str());
  ready_ = true;
}

void ServiceNotifier::stopping() {
  watchdog_.stop();
  sd_notify(0, "STOPPING=1");
  ready_ = false;
}

void ServiceNotifier::statusSoon() {
  // Several changes in one operation queue several calls, but the first sends the final state and
  // the others find it unchanged.
  QTimer::singleShot(0, this, [this] { sendStatus(); });
}

void ServiceNotifier::sendStatus() {
  if (!ready_)
    return;
  const std::string status = serviceStatusText(controller_);
  if (status == lastStatus_)
    return;
  lastStatus_ = status;
  sd_notify(0, ("STATUS=" + status).c_str());
}

} // namespace tavelor
