/*
 * A one-slot mailbox between the callers and a single writer thread. save() overwrites the slot
 * and wakes the thread, which moves the state out, writes it with the mutex released and then
 * looks at the slot again. The mutex guards the slot and the flags; failing_ turns a series of
 * failures into one report.
 */
#include "station/state_saver.h"

namespace tavelor {

StateSaver::StateSaver(std::string folder, StateSaverHooks hooks, const FileOps &ops)
    : folder_(std::move(folder)), hooks_(std::move(hooks)), ops_(ops) {
  thread_ = std::thread([this] { run(); });
}

StateSaver::~StateSaver() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void StateSaver::save(const StationState &state, std::uint64_t afterEvent) {
  {
    const std::lock_guard lock(mutex_);
    pending_ = state;
    pendingEvent_ = afterEvent;
  }
  wake_.notify_one();
}

void StateSaver::flush() {
  std::unique_lock lock(mutex_);
  // The slot is already empty while its state is being written, so saving_ is needed to tell that
  // the write is not finished.
  done_.wait(lock, [&] { return !pending_ && !saving_; });
}

ConfigResult StateSaver::saveNow(const StationState &state) {
  if (hooks_.damaged) {
    const ConfigResult kept = keepDamagedState(folder_, *hooks_.damaged, ops_);
    if (!kept.ok())
      return kept; // the damaged file stays as it is until it could be kept
    hooks_.damaged.reset();
  }
  return saveStationState(folder_, state, ops_);
}

void StateSaver::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || pending_; });
    if (!pending_)
      return; // stopping, and nothing left to save
    StationState state = std::move(*pending_);
    const std::uint64_t event = pendingEvent_;
    pending_.reset();
    saving_ = true;
    lock.unlock();
    if (hooks_.awaitRecord)
      hooks_.awaitRecord(event);
    const ConfigResult result = saveNow(state);
    lock.lock();
    const bool report = !result.ok() && !failing_;
    const bool again = result.ok() && failing_;
    failing_ = !result.ok();
    if (report && hooks_.onFailure) {
      lock.unlock();
      hooks_.onFailure(result);
      lock.lock();
    } else if (again && hooks_.onWorksAgain) {
      lock.unlock();
      hooks_.onWorksAgain();
      lock.lock();
    }
    // Cleared after the hooks have run, so flush() waits for their report too.
    saving_ = false;
    done_.notify_all();
  }
}

} // namespace tavelor
