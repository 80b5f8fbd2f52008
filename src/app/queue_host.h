#pragma once
// The program's run queue: read from tavelor-queue.json at the start, saved after each change
// (by the first program in its folder only) and checked once a second, both from the event
// loop; its events in the record, its lines on the error stream and in the station window.
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "station/queue_file.h"
#include "station/run_queue.h"
#include "station/wall_clock.h"

namespace tavelor {

class Controller;
class Station;

class QueueHost {
public:
  // The once-a-second check, which the station's other watchers share rather than waking the
  // program with timers of their own.
  const QTimer &checks() const { return timer_; }
  static constexpr int kCheckMs = 1000;

  // `keepsFile`: this program saves the queue file (the first in its folder).
  // `held`: a dialog of the program is open, and a due entry waits for it to close.
  QueueHost(Controller &controller, Station &station, const char *program, bool keepsFile,
            const WallClock &clock, std::function<bool()> held);
  // Saves what is still to be saved.
  ~QueueHost();
  QueueHost(const QueueHost &) = delete;
  QueueHost &operator=(const QueueHost &) = delete;

  // After the record's start: what the file kept, interrupted when it was running.
  void restore();
  RunQueue &queue() { return *queue_; }
  // More than one may listen (the status, the queue window).
  void addChangeListener(std::function<void()> listener) {
    listeners_.push_back(std::move(listener));
  }

private:
  void changed();
  void saveNow();
  void line(const std::string &text);

  Station &station_;
  const char *program_;
  std::optional<QueueFileSaver> saver_;
  QueueLoad load_;
  std::unique_ptr<RunQueue> queue_;
  std::vector<std::function<void()>> listeners_;
  QTimer timer_;
  bool savePending_ = false;
};

} // namespace tavelor
