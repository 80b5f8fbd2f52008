/*
 * Takes events on the caller's thread and leaves chaining, signing, writing and syncing to a
 * writer thread. record() puts a formatted line into pending_ under mutex_; writerLoop() wakes,
 * writeBatch() swaps that buffer out and lets go of the mutex, chainBatch() builds the bytes in
 * chained_, and the output appends them. mutex_ guards the counters, the pending buffers and the
 * ring of recent events, while batch_, chained_ and chain_ are the writer's and need no lock once
 * it runs.
 */
#include "station/run_record.h"

#include <cstring>
#include <utility>

#include "station/record_events.h"

namespace tavelor {

// The milliseconds come from the steady clock, so setting the wall clock does not move them;
// record() measures the time between seals on them.
RecordClock programClock(std::chrono::steady_clock::time_point start) {
  return [start] {
    return RecordStamp{
        std::chrono::system_clock::now(),
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count()};
  };
}

RunRecord::RunRecord(std::unique_ptr<RecordOutput> output, std::string path, RecordClock clock,
                     RecordStatusHandler onStatus, std::chrono::milliseconds interval)
    : output_(std::move(output)), path_(std::move(path)), clock_(std::move(clock)),
      onStatus_(std::move(onStatus)), interval_(interval), chain_(recordBaseName(path_)) {
  if (!clock_)
    clock_ = programClock(std::chrono::steady_clock::now());
  pending_.reserve(64 * 1024);
  // Started last, because the writer uses the other members at once.
  writer_ = std::thread([this] { writerLoop(); });
}

RunRecord::~RunRecord() {
  {
    // Set under the mutex: otherwise the writer could find it false, miss the wake-up and then
    // sleep while the destructor waits in join().
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  writer_.join();
}

std::uint64_t RunRecord::record(RecordEvent event) {
  const RecordStamp stamp = clock_();
  auto taken = std::make_shared<RecordedEvent>(RecordedEvent{std::move(event), stamp, {}});
  std::string &line = taken->line;
  line.reserve(64 + taken->event.fields().size());
  appendRecordLine(line, stamp, taken->event);
  line.pop_back(); // the line feed is the file's, not the event's
  const RecordedEventPtr shared = std::move(taken);
  bool wasEmpty = false;
  std::uint64_t number = 0;
  {
    const std::lock_guard lock(mutex_);
    wasEmpty = pending_.empty();
    if (wasEmpty)
      pendingFirst_ = stamp;
    // The 1 is the line feed. With 8388507 bytes pending, a line of 100 bytes just fits the
    // 8388608; one of 101 is dropped.
    if (pending_.size() + line.size() + 1 <= kMaxPendingBytes) {
      pending_ += line;
      pending_.push_back('\n');
      ++pendingLines_;
    } else {
      ++droppedAfterPending_; // the gap for them goes after the pending lines
      ++lostTotal_;
    }
    // A dropped event still goes into the ring, gets a number and reaches the listener; only the
    // file goes without it.
    pushRecent(shared);
    number = ++taken_;
    // If the first event is stamped 5000 ms, the first event at 3605000 ms or later asks for a
    // seal. Its line is already counted in pendingLines_, so the seal comes after it.
    if (number == 1)
      lastSealMs_ = stamp.ms; // the hours count from the record's first event
    else if (sealKey_ && stamp.ms - lastSealMs_ >= kSealIntervalMs)
      requestSeal(stamp);
  }
  // Only the first line of a batch wakes the writer; the others find it awake, and it takes
  // them with the next write.
  if (wasEmpty)
    wake_.notify_one();
  // Called with the mutex released, so the listener may call recent() or taken(), which lock it.
  if (listener_)
    listener_(*shared);
  return number;
}

void RunRecord::sealWith(std::shared_ptr<const SealKey> key) {
  const std::lock_guard lock(mutex_);
  sealKey_ = std::move(key);
}

void RunRecord::seal() {
  const RecordStamp stamp = clock_();
  bool wasEmpty = false;
  {
    const std::lock_guard lock(mutex_);
    if (!sealKey_)
      return;
    wasEmpty = pending_.empty() && pendingSeals_.empty();
    requestSeal(stamp);
  }
  if (wasEmpty)
    wake_.notify_one();
}

void RunRecord::requestSeal(const RecordStamp &stamp) {
  // The place is a count of pending lines: with three pending, the seal goes behind the third,
  // whatever is added later. A seal that was asked for also starts the hour anew.
  pendingSeals_.push_back({pendingLines_, stamp});
  lastSealMs_ = stamp.ms;
}

void RunRecord::waitWritten(std::uint64_t events) {
  std::unique_lock lock(mutex_);
  written_.wait(lock, [&] { return writtenUpTo_ >= events; });
}

void RunRecord::pushRecent(RecordedEventPtr event) {
  // recentNext_ only grows; its remainder is the slot, so the 201st entry replaces the one in slot
  // 0.
  recent_[recentNext_ % kRecentEvents] = std::move(event);
  ++recentNext_;
}

void RunRecord::flush() {
  std::unique_lock lock(mutex_);
  // Tickets let one pass of the writer serve several callers. The wait also ends when the write or
  // the sync failed.
  const std::uint64_t ticket = ++flushWanted_;
  wake_.notify_one();
  flushed_.wait(lock, [&] { return flushDone_ >= ticket; });
}

std::vector<RecordedEventPtr> RunRecord::recentEvents(std::uint64_t *count) const {
  const std::lock_guard lock(mutex_);
  if (count)
    *count = recentNext_;
  // With 250 entries so far, n is 200 and i runs from 50 to 249: slots 50 to 199, then 0 to 49,
  // oldest first.
  const std::size_t n = recentNext_ < kRecentEvents ? recentNext_ : kRecentEvents;
  std::vector<RecordedEventPtr> events;
  events.reserve(n);
  for (std::uint64_t i = recentNext_ - n; i < recentNext_; ++i)
    events.push_back(recent_[i % kRecentEvents]);
  return events;
}

std::vector<std::string> RunRecord::recent(std::uint64_t *count) const {
  std::vector<std::string> lines;
  for (const RecordedEventPtr &event : recentEvents(count))
    lines.push_back(event->line);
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
  // The first sync, too, waits out an interval: a burst at start-up is synced once.
  auto lastSync = std::chrono::steady_clock::now();
  bool unsynced = false;
  const auto workWaits = [&] {
    return stopping_ || !pending_.empty() || !pendingSeals_.empty() || flushWanted_ != flushDone_;
  };
  for (;;) {
    // Written but unsynced lines set a deadline: with a sync at 10.0 s and a write at 10.3 s, the
    // wait ends at 11.0 s even if nothing more comes.
    if (unsynced)
      wake_.wait_until(lock, lastSync + interval_, workWaits);
    else
      wake_.wait(lock, workWaits);
    // Read before the write, which releases the mutex: a flush() asked for meanwhile may have
    // lines outside this batch, so it waits for the next pass.
    const std::uint64_t serving = flushWanted_;
    if (writeBatch(lock))
      unsynced = true; // else nothing new reached the file
    const auto now = std::chrono::steady_clock::now();
    if (unsynced && (stopping_ || serving != flushDone_ || now >= lastSync + interval_)) {
      syncOutput(lock);
      lastSync = now;
      unsynced = false;
    }
    flushDone_ = serving;
    flushed_.notify_all();
    // Looked at again because lines may have arrived while the mutex was released.
    if (stopping_ && pending_.empty() && pendingSeals_.empty() && !unsynced)
      return;
  }
}

bool RunRecord::writeBatch(std::unique_lock<std::mutex> &lock) {
  if (pending_.empty() && pendingSeals_.empty())
    return false;
  batch_.clear();
  // Swapping hands record() an empty buffer to fill while the disk works, and both buffers keep
  // their capacity.
  batch_.swap(pending_);
  batchSeals_.clear();
  batchSeals_.swap(pendingSeals_);
  const std::shared_ptr<const SealKey> key = sealKey_;
  const std::size_t lines = pendingLines_;
  pendingLines_ = 0;
  const RecordStamp first = pendingFirst_;
  // Events dropped behind this batch are left out of its gap. With 3 lost before and 5 dropped
  // now, the gap says 3, and after a good write lost_ is 3 + 5 - 3 = 5 for the next one.
  const std::uint64_t lostBefore = lost_;
  const int lostError = lostError_;
  const std::uint64_t droppedAfter = droppedAfterPending_;
  droppedAfterPending_ = 0;
  // Every event taken so far is in this batch or was dropped before it.
  const std::uint64_t upTo = taken_;
  lock.unlock();

  // The gap goes in front of the lines that come after it, with the first one's stamp.
  std::vector<RecordedEventPtr> made;
  int appendError = 0;
  if (output_) {
    std::shared_ptr<RecordedEvent> gap;
    if (lostBefore > 0) {
      const std::string problem = lostError != 0
                                      ? std::strerror(lostError)
                                      : "more lines waited for the disk than the record holds back";
      gap = std::make_shared<RecordedEvent>(
          RecordedEvent{gapEvent(lostBefore, lostError, problem), first, {}});
      appendRecordLine(gap->line, first, gap->event);
      gap->line.pop_back();
    }
    const RecordChain before = chain_;
    chainBatch(key, gap, made);
    appendError = output_->append(chained_.data(), chained_.size());
    if (appendError != 0) {
      chain_ = before; // the file is as it was: the next lines follow its last one
      // The newest stamp is enough, since one later seal covers the chain up to its own place.
      if (key && !batchSeals_.empty())
        sealOwed_ = batchSeals_.back().stamp;
    } else {
      lineFeedOwed_ = false;
      if (key && !batchSeals_.empty())
        sealOwed_.reset();
    }
  }

  lock.lock();
  lost_ += droppedAfter;
  // Raised after a failed write too, so that waitWritten() does not hang on a broken disk.
  writtenUpTo_ = upTo;
  written_.notify_all();
  if (!output_)
    return false;
  if (appendError != 0) {
    // The earlier losses stay in lost_: 3 before and a failed batch of 4 make 7 for the next gap.
    // Dropped events are already in lostTotal_, so only the batch's lines are added there.
    lost_ += lines;
    lostTotal_ += lines;
    if (lostError_ == 0)
      lostError_ = appendError;
    if (!failing_) {
      failing_ = true;
      report(lock, RecordStatus{RecordStatus::Kind::kFailed, appendError, 0});
    }
  } else {
    lost_ -= lostBefore;
    if (lost_ == 0)
      lostError_ = 0;
    // Told once the lines are synced, so that a disk that takes writes but fails its syncs
    // is not said to work again.
    regained_ += lostBefore;
    for (RecordedEventPtr &event : made)
      pushRecent(std::move(event));
  }
  return appendError == 0;
}

void RunRecord::chainBatch(const std::shared_ptr<const SealKey> &key, const RecordedEventPtr &gap,
                           std::vector<RecordedEventPtr> &made) {
  if (!chainResumed_) {
    chainResumed_ = true;
    const RecordTail tail = output_->tail();
    chain_.resume(tail.lines, tail.lastLine);
    lineFeedOwed_ = !tail.endsInLineFeed;
  }
  chained_.clear();
  chained_.reserve(batch_.size() + batch_.size() / 2 + 256);
  // A line a killed program left without its line feed stays a line of its own.
  if (lineFeedOwed_)
    chained_.push_back('\n');
  if (gap) {
    chain_.append(chained_, gap->line);
    made.push_back(gap);
  }
  if (!key)
    batchSeals_.clear(); // nothing to sign with
  else if (sealOwed_)
    batchSeals_.insert(batchSeals_.begin(), PendingSeal{0, *sealOwed_});
  auto seal = batchSeals_.begin();
  std::size_t index = 0;
  for (std::size_t at = 0; at < batch_.size(); ++index) {
    // index is the number of batch lines already chained. Seals at 0 and 2 among three lines give
    // seal, line, line, seal, line.
    for (; seal != batchSeals_.end() && seal->afterLines <= index; ++seal)
      chainSeal(*key, seal->stamp, made);
    const std::size_t end = batch_.find('\n', at);
    chain_.append(chained_, std::string_view(batch_).substr(at, end - at));
    at = end + 1;
  }
  // A seal asked for after the last line, or in a batch without lines, is not reached by the loop
  // above.
  for (; seal != batchSeals_.end(); ++seal)
    chainSeal(*key, seal->stamp, made);
}

void RunRecord::chainSeal(const SealKey &key, const RecordStamp &stamp,
                          std::vector<RecordedEventPtr> &made) {
  // The seal signs its own line number and the chain value before it, so both are read before the
  // seal is appended. The mutex is released here, so signing does not hold up record().
  const std::uint64_t line = chain_.lines() + 1;
  const std::string signature =
      key.signHex(sealMessage(recordBaseName(path_), line, chain_.prev()));
  auto seal = std::make_shared<RecordedEvent>(RecordedEvent{sealEvent(line, signature), stamp, {}});
  appendRecordLine(seal->line, stamp, seal->event);
  seal->line.pop_back();
  chain_.append(chained_, seal->line);
  made.push_back(std::move(seal));
}

void RunRecord::syncOutput(std::unique_lock<std::mutex> &lock) {
  if (!output_)
    return;
  lock.unlock();
  const int syncError = output_->sync();
  lock.lock();
  if (syncError != 0) {
    if (!failing_) {
      failing_ = true;
      report(lock, RecordStatus{RecordStatus::Kind::kFailed, syncError, 0});
    }
  } else if (failing_) {
    failing_ = false;
    // Emptied as it is read, so that the next recovery does not tell of the same losses again.
    const std::uint64_t lost = std::exchange(regained_, 0);
    report(lock, RecordStatus{RecordStatus::Kind::kWritingAgain, 0, lost});
  }
}

void RunRecord::report(std::unique_lock<std::mutex> &lock, const RecordStatus &status) {
  if (!onStatus_)
    return;
  // The handler may be slow, and record() must not wait for it. Shared state can change meanwhile,
  // so callers report as their last step on it.
  lock.unlock();
  onStatus_(status);
  lock.lock();
}

} // namespace tavelor
