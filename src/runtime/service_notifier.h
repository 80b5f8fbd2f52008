#pragma once
// What a program run by systemd as Type=notify tells the service manager: READY=1 once it has
// started (the card probed), STATUS= with the run state and the method whenever they change,
// WATCHDOG=1 from the event loop at half the interval the manager asked for (a loop that hangs
// is restarted), STOPPING=1 as the shutdown begins.  Without NOTIFY_SOCKET nothing is sent.
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <string>

#include "cycle/controller_observer.h"

namespace tavelor {

class Controller;

// How often the watchdog is fed for the manager's WATCHDOG_USEC: half of it, at least 1 ms.
std::chrono::milliseconds watchdogPeriod(std::uint64_t watchdogUsec);
// "running: method 2 Spülen": the run state's name and the current method's number as the
// Methods menu shows it and its name.
std::string serviceStatusText(const Controller &controller);

class ServiceNotifier final : public QObject, public ControllerObserver {
  Q_OBJECT
public:
  // Observes `controller` until destroyed; feeds the watchdog from now on when one is asked for.
  explicit ServiceNotifier(Controller &controller, QObject *parent = nullptr);
  ~ServiceNotifier() override;

  void ready();
  void stopping();
  bool watchdogActive() const { return watchdog_.isActive(); }

  // ControllerObserver: what changes the status line.
  void onRunStarted() override { statusSoon(); }
  void onRunStopped(StopCause, std::uint32_t) override { statusSoon(); }
  void onRotation(RunState) override { statusSoon(); }
  void onMethod(MethodChange, int, std::string_view) override { statusSoon(); }

private:
  // After the operation that changed it has ended: the state it leaves is the one told.
  void statusSoon();
  void sendStatus();

  Controller &controller_;
  QTimer watchdog_;
  std::string lastStatus_;
  bool ready_ = false;
};

} // namespace tavelor
