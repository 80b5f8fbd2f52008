#pragma once
// The run record: every event the program takes, as one JSON line each, into the record file,
// to a listener, and into the newest 200 for the station window.
//
// The caller's thread only stamps the line and appends it to a buffer.  A writer thread of
// the record's own writes the buffer out as soon as it holds a line, so that a process killed
// a moment later leaves the line in the file; it syncs the file at most once per interval (a
// second), and while nothing is recorded it sleeps without waking.  A write that fails loses
// the lines it held: the failure is reported once, and the first write that works again is
// led by a "gap" event with the number of events lost and why.
//
// The writer closes every line with its place in the chain (see model/record_chain.h), from
// the last line the file holds, so that a record a failing disk cut back still verifies.  With
// a key it seals the chain: a "seal" event signed on the writer's thread, when asked (the
// run's stop, the exit) and after the first event an hour or more after the last seal (or
// after the record's first event).  The
// lines handed to the listener and kept for the window carry no prev: that is the file's.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "model/record_chain.h"
#include "model/seal_key.h"
#include "station/record_event.h"
#include "station/record_output.h"

namespace tavelor {

inline constexpr std::size_t kRecentEvents = 200;
// Lines waiting for a writer that does not come back (a hung disk) are held up to this much;
// beyond it an event is lost and counted like one a failed write lost.
inline constexpr std::size_t kMaxPendingBytes = 8u << 20;
// How often the chain is sealed, on the record's clock (its milliseconds since the start).
inline constexpr double kSealIntervalMs = 60.0 * 60.0 * 1000.0;

// What the writer reports: writing failed (`error` the system's number), or it works again
// after `lost` events were lost.
struct RecordStatus {
  enum class Kind { kFailed, kWritingAgain } kind;
  int error = 0;
  std::uint64_t lost = 0;
};

// Runs on the writer thread; the program turns it into its stderr line and station-window
// line, and must not call back into the record from it.
using RecordStatusHandler = std::function<void(const RecordStatus &)>;
// Runs on the caller's thread, inside record(), with the event as it was taken: typed, and its
// line made once for those that send it on.
using RecordListener = std::function<void(const RecordedEvent &event)>;
using RecordedEventPtr = std::shared_ptr<const RecordedEvent>;
using RecordClock = std::function<RecordStamp()>;

// The usual clock: the system's wall clock, and the steady clock counted from `start`.
RecordClock programClock(std::chrono::steady_clock::time_point start);

class RunRecord {
public:
  // `output` may be null: then nothing is written, the rest works the same.  Without a clock
  // the program's is used, counted from the record's making.
  RunRecord(std::unique_ptr<RecordOutput> output, std::string path, RecordClock clock,
            RecordStatusHandler onStatus = {},
            std::chrono::milliseconds interval = std::chrono::seconds(1));
  // Writes what is left and syncs.
  ~RunRecord();
  RunRecord(const RunRecord &) = delete;
  RunRecord &operator=(const RunRecord &) = delete;

  // Stamps the event and takes it: never waits for the disk.  Returns the event's number,
  // taken() as of right after it.
  std::uint64_t record(RecordEvent event);

  // Returns once the writer has handed the first `events` events to the file (written, not
  // yet synced) or lost them; what is saved elsewhere because of an event waits for its line.
  void waitWritten(std::uint64_t events);

  // Seals the chain with `key` from now on; before the first event.
  void sealWith(std::shared_ptr<const SealKey> key);
  // A seal after the events taken so far, stamped now; nothing without a key.
  void seal();

  // Only for the caller's thread: the listener is called from record().
  void setListener(RecordListener listener) { listener_ = std::move(listener); }

  // Writes everything taken so far and syncs, now, and returns when done (at exit; tests).
  void flush();

  // The newest events' lines, oldest first (at most kRecentEvents); `count`, when given,
  // receives recentCount() as of the same moment.
  std::vector<std::string> recent(std::uint64_t *count = nullptr) const;
  // The same events, typed.
  std::vector<RecordedEventPtr> recentEvents(std::uint64_t *count = nullptr) const;
  // Every event taken from the caller.
  std::uint64_t taken() const;
  // Every line that went into recent() (the events and the gaps), so a reader can tell what
  // is new there.
  std::uint64_t recentCount() const;
  const std::string &path() const { return path_; }
  std::uint64_t lost() const;

private:
  struct PendingSeal {
    std::size_t afterLines; // of the pending lines
    RecordStamp stamp;
  };
  void pushRecent(RecordedEventPtr event);    // mutex held
  void requestSeal(const RecordStamp &stamp); // mutex held
  // The writer's: the lines of batch_ with their prev into chained_, the gap and the seals
  // among them; the gap and the seals go into `made`.
  void chainBatch(const std::shared_ptr<const SealKey> &key, const RecordedEventPtr &gap,
                  std::vector<RecordedEventPtr> &made);
  void chainSeal(const SealKey &key, const RecordStamp &stamp, std::vector<RecordedEventPtr> &made);
  void writerLoop();
  // Hands the pending lines to the output, the mutex released meanwhile; true when lines
  // reached the file (there were some, and they were written).
  bool writeBatch(std::unique_lock<std::mutex> &lock);
  // Syncs what was written, the mutex released meanwhile.
  void syncOutput(std::unique_lock<std::mutex> &lock);
  void report(std::unique_lock<std::mutex> &lock, const RecordStatus &status);

  std::unique_ptr<RecordOutput> output_;
  const std::string path_;
  RecordClock clock_;
  RecordStatusHandler onStatus_;
  RecordListener listener_;
  const std::chrono::milliseconds interval_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable flushed_;
  std::condition_variable written_;
  std::string pending_; // lines not yet handed to the writer
  std::size_t pendingLines_ = 0;
  RecordStamp pendingFirst_; // stamp of the first pending line
  std::array<RecordedEventPtr, kRecentEvents> recent_;
  std::uint64_t recentNext_ = 0;
  std::uint64_t taken_ = 0;
  std::uint64_t writtenUpTo_ = 0; // events the writer has written or lost
  std::uint64_t flushWanted_ = 0; // flush() requests ...
  std::uint64_t flushDone_ = 0;   // ... and those the writer has served
  bool stopping_ = false;
  std::uint64_t lost_ = 0;                // events lost since writing last worked
  std::uint64_t droppedAfterPending_ = 0; // events beyond kMaxPendingBytes
  std::uint64_t lostTotal_ = 0;
  bool failing_ = false;
  std::uint64_t regained_ = 0; // lost events told of once a sync works again
  int lostError_ = 0;          // the failure that lost them, when a write failed
  std::shared_ptr<const SealKey> sealKey_;
  std::vector<PendingSeal> pendingSeals_;
  double lastSealMs_ = 0;
  // The writer's alone, reused.
  std::string batch_;
  std::string chained_;
  std::vector<PendingSeal> batchSeals_;
  RecordChain chain_;
  bool chainResumed_ = false;
  bool lineFeedOwed_ = false;           // the file ends in a line without its line feed
  std::optional<RecordStamp> sealOwed_; // a seal that a failed write took
  std::thread writer_;
};

} // namespace tavelor
