#pragma once
// The controller's cycle timer in a program: one precise Qt Core timer, 55 ms unless told
// otherwise, whose every tick runs the controller's tick.  It needs no window: a program on
// Qt Core alone runs cycles with it as the window's program does.
#include <QObject>
#include <QTimer>

#include "cycle/cycle_tick.h"
#include "cycle/cycle_timer.h"

namespace tavelor {

class Controller;

class CycleHeartbeat final : public QObject, public CycleTimer {
  Q_OBJECT
public:
  // Becomes the controller's timer until it is destroyed.
  explicit CycleHeartbeat(Controller &controller, unsigned periodMs = kCycleTimerMs,
                          QObject *parent = nullptr);
  ~CycleHeartbeat() override;

  void start() override;
  void stop() override;
  bool isActive() const { return timer_.isActive(); }
  unsigned periodMs() const { return static_cast<unsigned>(timer_.interval()); }
  Qt::TimerType timerType() const { return timer_.timerType(); }

signals:
  // After every tick's card work (a trace flushes, a monitor looks).
  void ticked();

private:
  void onTimeout();

  Controller &controller_;
  QTimer timer_;
};

} // namespace tavelor
