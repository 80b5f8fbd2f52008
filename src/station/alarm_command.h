#pragma once
// The lab's alarm program (--alarm-command): started without a shell at each raise, the alarm
// in its environment, at most once a minute for each alarm, and killed (with whatever it
// started) when it has not ended within 10 s.  Starting it never waits for it: poll(), from
// the program's loop, reaps what has ended and kills what has overrun, by a clock the caller
// gives.  A program that fails (cannot be started, ends with a status or a signal, or
// overruns) is told once, and again only after it has worked in between.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "model/run_names.h"

namespace tavelor {

using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

struct AlarmCommandOptions {
  std::string program;     // the alarm program
  std::string programName; // "tavelor-sim", for the lines that tell of its failures
  // Given to every start besides the alarm's own (TAVELOR_STATION and the like).
  std::vector<std::pair<std::string, std::string>> environment;
  SteadyNow now = [] { return std::chrono::steady_clock::now(); };
  // One line for the error stream and the station window.
  std::function<void(const std::string &line)> report = {};
  std::chrono::milliseconds limit = std::chrono::seconds(10);
  std::chrono::milliseconds spacing = std::chrono::minutes(1);
};

class AlarmCommand {
public:
  explicit AlarmCommand(AlarmCommandOptions options);
  // A program still running is left to end on its own: the alarm it tells of must reach
  // someone even when the station is the one ending.
  ~AlarmCommand() = default;
  AlarmCommand(const AlarmCommand &) = delete;
  AlarmCommand &operator=(const AlarmCommand &) = delete;

  // `kind` was raised: the program starts unless it started for `kind` within the last
  // minute.  `stamp` is the raise's time (UTC) for TAVELOR_TIME.  True when it started.
  bool raised(AlarmKind kind, std::string_view text, std::string_view stamp);
  // Reaps the programs that have ended and kills those over their limit.
  void poll();
  std::size_t running() const { return children_.size(); }

private:
  struct Child {
    pid_t pid;
    AlarmKind kind;
    std::chrono::steady_clock::time_point started;
    bool killed = false;
  };
  void failed(const std::string &what);

  AlarmCommandOptions options_;
  std::vector<Child> children_;
  std::array<std::optional<std::chrono::steady_clock::time_point>, kAlarmKindCount> lastStart_{};
  bool failing_ = false;
};

} // namespace tavelor
