#pragma once
// The run queue: methods run one after another unattended, each exactly as an operator runs
// it (the method selected from the Methods menu, then Run, and Stop at its end), with an
// optional start time for any entry.  The queue's commands reach the controller as
// unattended commands of "queue"; anyone else's Run or Stop pauses the queue and is never
// undone by it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cycle/controller.h"
#include "model/run_names.h"
#include "station/queue_events.h"
#include "station/wall_clock.h"

namespace tavelor {

using QueueKeys = std::vector<std::pair<std::string, std::string>>; // key, its value as JSON

enum class QueueEnd : std::uint8_t { kCycles, kMinutes, kUntilStopped };
// The run's time is read on the 32-bit tick count, which wraps after 49.7 days.
inline constexpr int kMaxQueueMinutes = 60000;
enum class QueueThen : std::uint8_t { kNext, kStop };

struct QueueEntry {
  std::string method; // the name as the Methods menu shows it (the stored 8-bit text)
  QueueEnd end = QueueEnd::kUntilStopped;
  int cycles = 0;      // kCycles
  double minutes = 0;  // kMinutes: the run ends at the first cycle end after this
  std::string startAt; // as given; empty: none
  QueueThen then = QueueThen::kNext;
  QueueKeys otherKeys; // kept as the file has them
  // `startAt` resolved in the station's zone, when it resolves.
  std::optional<std::chrono::system_clock::time_point> startInstant;
};

struct QueueContents {
  std::vector<QueueEntry> entries;
  QueueState state = QueueState::kIdle;
  std::size_t current = 0; // the entry that runs, waits or was cut
  QueueKeys otherKeys;
};

// An entry as given (a request, the file) checked and its start time resolved: why not, or
// the entry.  `methods` are the names the Methods menu lists.
struct CheckedEntry {
  QueueEntry entry;
  std::string error;
};
CheckedEntry checkQueueEntry(QueueEntry entry, const std::vector<std::string> &methods);

// The queue's state as the windows and the page show it: "idle", "running at entry 2".
std::string queueStateText(const QueueContents &contents);

class RunQueue final : public ControllerObserver {
public:
  struct Hooks {
    std::function<void(RecordEvent)> record = {};
    // A line for the error stream and the station window.
    std::function<void(const std::string &)> notice = {};
    // The contents or the state changed: the file is saved, the windows look again.
    std::function<void()> changed = {};
    // True while the program holds commands back (a dialog of its own is open): an entry
    // that is due then begins once it is closed.  The controller's own questions hold it too.
    std::function<bool()> held = {};
  };

  RunQueue(Controller &controller, const WallClock &clock, Hooks hooks);
  ~RunQueue() override;
  RunQueue(const RunQueue &) = delete;
  RunQueue &operator=(const RunQueue &) = delete;

  // At program start, what the file kept: start times are resolved again, and a queue that
  // was running or waiting is interrupted (recorded and told); nothing starts.
  void restore(QueueContents contents);

  // The requests: each gives an empty text when done, else why not.
  std::string add(QueueEntry entry);
  std::string set(std::vector<QueueEntry> entries);
  std::string remove(std::size_t index);
  std::string clear();
  std::string start();
  // `by`: who asked, for the record ("request", "web", "operator").
  std::string pause(std::string_view by = "request");
  std::string resume();
  std::string skip();

  // At least once a second, and after each cycle tick: a start time that has come, or the
  // next entry after one that ended.
  void check();

  const QueueContents &contents() const { return contents_; }
  QueueState state() const { return contents_.state; }
  bool interrupted() const { return contents_.state == QueueState::kInterrupted; }
  // Told when `interrupted()` changes.
  void setInterruptedListener(std::function<void(bool)> listener) {
    interruptedListener_ = std::move(listener);
  }

  // ControllerObserver
  void onRunStarted() override;
  void onRunStopped(StopCause cause, std::uint32_t cyclesCompleted) override;

private:
  void atCycleEnd(std::uint32_t completed);
  void beginEntry(std::optional<std::chrono::milliseconds> lateBy = std::nullopt);
  void launch(std::optional<std::chrono::milliseconds> late);
  void finishEntry(bool skipped);
  void endQueue();
  void pauseWith(std::string_view by, std::string reason);
  void stopOurRun();
  void setState(QueueState state);
  // The event of `action` about the present entry; `info` adds what the action tells.
  void record(QueueAction action, QueueEventInfo info = {});
  void notice(const std::string &line);
  void changed();
  std::vector<std::string> methodNames() const;
  bool busy() const {
    return contents_.state == QueueState::kRunning || contents_.state == QueueState::kWaiting;
  }

  Controller &controller_;
  const WallClock &clock_;
  Hooks hooks_;
  QueueContents contents_;
  std::function<void(bool)> interruptedListener_;
  bool ourRun_ = false;  // the cycle that runs was started by the queue's entry
  bool acting_ = false;  // the queue's own command runs: its Run and Stop are no one else's
  bool nextDue_ = false; // the entry ended: the next begins at the next check
};

} // namespace tavelor
