#pragma once
// The cycle timer: one precise 55 ms timer of the main window.  Tests switch it to manual,
// where it keeps its state but never fires; they deliver the ticks themselves.
#include <QObject>
#include <QTimer>

namespace tavelor {

class CycleTimer : public QObject {
  Q_OBJECT
public:
  explicit CycleTimer(unsigned periodMs, bool manual, QObject *parent = nullptr);

  // Creating it again while it runs restarts it: there is never a second one.
  void start();
  void stop();
  bool isActive() const { return active_; }
  unsigned periodMs() const { return periodMs_; }

signals:
  void tick();

private:
  QTimer timer_;
  unsigned periodMs_;
  bool manual_;
  bool active_ = false;
};

} // namespace tavelor
