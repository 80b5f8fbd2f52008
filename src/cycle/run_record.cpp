/*
 * Turns events into stamped text lines and hands them to a writer thread that appends them to the
 * output in batches. record() formats a line outside the lock, then adds it to pending_ and to the
 * ring recent_; writerLoop() wakes for the first pending line, waits out the interval and lets
 * writeBatch() swap the buffer away and do the slow output unlocked. Lines that cannot be kept or
 * written are counted, and a gap line ahead of a later batch reports them. mutex_ guards the
 * shared buffers and counters.
 */
#include "cycle/run_record.h"

#include "cycle/record_events.h"

namespace tavelor {

RecordClock programClock(std::chrono::steady_clock::time_point start) {
  return [start] {
    return RecordStamp{std::chrono::system_clock::now(),
                       std::chrono::duration<double, std::milli>(
                           std::chrono::steady_clock::now() - start)
                           .count()};
  };
}

RunRecord::RunRecord(std::unique_ptr<RecordOutput> output, std::string path, RecordClock clock,
                     RecordStatusHandler onStatus, std::chrono::milliseconds interval)
    : output_(std::move(output)), path_(std::move(path)), clock_(std::move(clock)),
      onStatus_(std::move(onStatus)), interval_(interval) {
  if (!clock_)
    clock_ = programClock(std::chrono::steady_clock::now());
  pending_.reserve(64 * 1024);
  line_.reserve(512);
  writer_ = std::thread([this] { writerLoop(); });
}

RunRecord::~RunRecord() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  writer_.join();
}

// line_ is filled and later read without the lock, so calls must not overlap, and the listener
// must not call back into record().
void RunRecord::record(const RecordEvent &event) {
  const RecordStamp stamp = clock_();
  line_.clear();
  appendRecordLine(line_, stamp, event);
  bool wasEmpty = false;
  {
    const std::lock_guard lock(mutex_);
    wasEmpty = pending_.empty();
    if (wasEmpty)
      pendingFirst_ = stamp;
    // A full buffer drops the new line instead of making the caller wait; the line still reaches
    // recent_, taken_ and the listener.
    if (pending_.size() + line_.size() <= kMaxPendingBytes) {
      pending_ += line_;
      ++pendingLines_;
    } else {
      ++droppedAfterPending_; // the gap for them goes after the pending lines
      ++lostTotal_;
    }
    pushRecent(line_);
    ++taken_;
  }
  // Only the first line of a batch wakes the writer; the others find it awake or waiting
  // out its interval.
  if (wasEmpty)
    wake_.notify_one();
  if (listener_)
    listener_(std::string_view(line_.data(), line_.size() - 1));
}

void RunRecord::pushRecent(const std::string &line) {
  recent_[recentNext_ % kRecentEvents].assign(line.data(), line.size() - 1);
  ++recentNext_;
}

void RunRecord::flush() {
  std::unique_lock lock(mutex_);
  // A batch already being written answers only the tickets it read before it started, so a flush
  // that arrives during the write waits for another round.
  const std::uint64_t ticket = ++flushWanted_;
  wake_.notify_one();
  flushed_.wait(lock, [&] { return flushDone_ >= ticket; });
}

std::vector<std::string> RunRecord::recent(std::uint64_t *count) const {
  const std::lock_guard lock(mutex_);
  if (count)
    *count = recentNext_;
  const std::size_t n = recentNext_ < kRecentEvents ? recentNext_ : kRecentEvents;
  std::vector<std::string> lines;
  lines.reserve(n);
  // recentNext_ counts lines ever pushed, not slots: in a ring of 4 with 6 pushed, i runs over 2
  // to 5 and reads slots 2, 3, 0, 1, oldest first.
  for (std::uint64_t i = recentNext_ - n; i < recentNext_; ++i)
    lines.push_back(recent_[i % kRecentEvents]);
  return lines;
}

std::uint64_t RunRecord::taken() const {
  const std::lock_guard lock(mutex_);
  return taken_;
}

std::uint64_t RunRecord::recentCount() const {
  const std::lock_guard lock(mutex_);
  return recentNext_;
}

std::uint64_t RunRecord::lost() const {
  const std::lock_guard lock(mutex_);
  return lostTotal_;
}

void RunRecord::writerLoop() {
  std::unique_lock lock(mutex_);
  // The first write, too, waits out an interval: a burst at start-up is one write.
  auto lastWrite = std::chrono::steady_clock::now();
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !pending_.empty() || flushWanted_ != flushDone_; });
    // New lines do not end this wait; only a flush or the stop does. With an interval of 1000 ms
    // and the last write at 0, a line at 300 goes out at 1000, but one at 5000 at once.
    wake_.wait_until(lock, lastWrite + interval_,
                     [&] { return stopping_ || flushWanted_ != flushDone_; });
    const std::uint64_t serving = flushWanted_;
    const bool wrote = writeBatch(lock);
    if (wrote)
      lastWrite = std::chrono::steady_clock::now();
    flushDone_ = serving;
    flushed_.notify_all();
    if (stopping_ && pending_.empty())
      return;
  }
}

bool RunRecord::writeBatch(std::unique_lock<std::mutex> &lock) {
  if (pending_.empty())
    return false;
  batch_.clear();
  // The swap leaves pending_ empty, so the next record() notifies again.
  batch_.swap(pending_);
  const std::size_t lines = pendingLines_;
  pendingLines_ = 0;
  const RecordStamp first = pendingFirst_;
  const std::uint64_t lostBefore = lost_;
  const std::uint64_t droppedAfter = droppedAfterPending_;
  droppedAfterPending_ = 0;
  lock.unlock();

  if (!output_) {
    lock.lock();
    lost_ += droppedAfter;
    return true;
  }
  // The gap goes in front of the lines that come after it, with the first one's stamp.
  std::string gap;
  if (lostBefore > 0) {
    appendRecordLine(gap, first, gapEvent(lostBefore));
    batch_.insert(0, gap);
  }
  const int appendError = output_->append(batch_.data(), batch_.size());
  const int syncError = appendError == 0 ? output_->sync() : 0;

  lock.lock();
  // Lines dropped behind this batch belong in the next gap, so they join lost_ only now. With 3
  // lost before and 2 dropped after, success leaves 3 + 2 - 3 = 2; a failed batch of 10 lines
  // leaves 15.
  lost_ += droppedAfter;
  std::optional<RecordStatus> status;
  if (appendError != 0) {
    lost_ += lines;
    lostTotal_ += lines;
    if (!failing_)
      status = RecordStatus{RecordStatus::Kind::kFailed, appendError, 0};
    failing_ = true;
  } else {
    lost_ -= lostBefore;
    if (!gap.empty())
      pushRecent(gap);
    if (syncError != 0) {
      if (!failing_)
        status = RecordStatus{RecordStatus::Kind::kFailed, syncError, 0};
      failing_ = true;
    } else if (failing_) {
      status = RecordStatus{RecordStatus::Kind::kWritingAgain, 0, lostBefore};
      failing_ = false;
    }
  }
  if (status && onStatus_) {
    // Unlocked, so the handler may read the counters, but it must not call flush(), which would
    // wait for this very thread.
    lock.unlock();
    onStatus_(*status);
    lock.lock();
  }
  return true;
}

} // namespace tavelor
