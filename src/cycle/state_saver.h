#pragma once
// Saves the station state off the caller's thread: save() hands over the newest state and
// returns at once; a thread of the saver's own writes it crash-safe.  States handed over while
// a save runs are folded into one more save of the newest.  It sleeps while nothing changes.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "cycle/station_state.h"

namespace tavelor {

class StateSaver {
public:
  // `onFailure` runs on the saver's thread, once when saving starts to fail (again), with the
  // result; the program turns it into its stderr line and station-window line.
  StateSaver(std::string folder, std::function<void(const ConfigResult &)> onFailure = {},
             const FileOps &ops = systemFileOps());
  // Saves what is still pending.
  ~StateSaver();
  StateSaver(const StateSaver &) = delete;
  StateSaver &operator=(const StateSaver &) = delete;

  void save(const StationState &state);
  // Returns when every state handed over so far is saved (or failed).
  void flush();

private:
  void run();

  const std::string folder_;
  std::function<void(const ConfigResult &)> onFailure_;
  const FileOps &ops_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::optional<StationState> pending_;
  bool saving_ = false;
  bool stopping_ = false;
  bool failing_ = false;
  std::thread thread_;
};

} // namespace tavelor
