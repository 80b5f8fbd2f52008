#pragma once
// Saves the station state off the caller's thread: save() hands over the newest state and
// returns at once; a thread of the saver's own writes it crash-safe.  States handed over while
// a save runs are folded into one more save of the newest.  It sleeps while nothing changes.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "station/station_state.h"

namespace tavelor {

struct StateSaverHooks {
  // Runs on the saver's thread, once when saving starts to fail (again), with the result; the
  // program turns it into its stderr line and station-window line.
  std::function<void(const ConfigResult &)> onFailure = {};
  // Runs on the saver's thread when a save works again after one failed.
  std::function<void()> onWorksAgain = {};
  // Runs on the saver's thread before a save, with the number save() was given: returns once
  // the record holds the line of the event the state follows from, so that the state file
  // is never ahead of the record.
  std::function<void(std::uint64_t event)> awaitRecord = {};
  // The damaged file read at start: kept as tavelor-state.json.damaged before the first save
  // replaces it; a save waits until it is kept.
  std::optional<DamagedState> damaged = {};
};

class StateSaver {
public:
  StateSaver(std::string folder, StateSaverHooks hooks = {}, const FileOps &ops = systemFileOps());
  // Saves what is still pending.
  ~StateSaver();
  StateSaver(const StateSaver &) = delete;
  StateSaver &operator=(const StateSaver &) = delete;

  // `afterEvent`: the record event this state follows from (RunRecord::record's number).
  void save(const StationState &state, std::uint64_t afterEvent = 0);
  // Returns when every state handed over so far is saved (or failed).
  void flush();

private:
  void run();
  ConfigResult saveNow(const StationState &state);

  const std::string folder_;
  StateSaverHooks hooks_;
  const FileOps &ops_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::optional<StationState> pending_;
  std::uint64_t pendingEvent_ = 0;
  bool saving_ = false;
  bool stopping_ = false;
  bool failing_ = false;
  std::thread thread_;
};

} // namespace tavelor
