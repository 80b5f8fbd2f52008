/*
 * Keeps one slot for the newest state, which save() overwrites and the thread in run() empties
 * before writing the file unlocked. The destructor lets that thread finish a state still in the
 * slot before joining it.
 */
#include "cycle/state_saver.h"

namespace tavelor {

StateSaver::StateSaver(std::string folder, std::function<void(const ConfigResult &)> onFailure,
                       const FileOps &ops)
    : folder_(std::move(folder)), onFailure_(std::move(onFailure)), ops_(ops) {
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

void StateSaver::save(const StationState &state) {
  {
    const std::lock_guard lock(mutex_);
    pending_ = state;
  }
  wake_.notify_one();
}

void StateSaver::flush() {
  std::unique_lock lock(mutex_);
  // The slot is already empty while its state is being written, so saving_ has to be checked too.
  done_.wait(lock, [&] { return !pending_ && !saving_; });
}

void StateSaver::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || pending_; });
    if (!pending_)
      return; // stopping, and nothing left to save
    StationState state = std::move(*pending_);
    pending_.reset();
    saving_ = true;
    lock.unlock();
    const ConfigResult result = saveStationState(folder_, state, ops_);
    lock.lock();
    const bool report = !result.ok() && !failing_;
    failing_ = !result.ok();
    if (report && onFailure_) {
      // saving_ is still set here: the handler may call save(), but flush() would wait forever.
      lock.unlock();
      onFailure_(result);
      lock.lock();
    }
    saving_ = false;
    done_.notify_all();
  }
}

} // namespace tavelor
