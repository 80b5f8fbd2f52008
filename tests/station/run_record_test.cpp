// The run record on its writer thread: what reaches the file, when, and what a failing disk
// costs.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include <csignal>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "helpers/temp_dir.h"
#include "model/sha256.h"
#include "station/record_events.h"
#include "station/run_record.h"
#include "station/station_notices.h"
#include "station/station_snapshot.h"

namespace tavelor {
namespace {

using namespace std::chrono_literals;

// An output that keeps what it is given, fails while told to, as a full disk does, and holds
// a write while told to, as a hung disk does.
class DiskStandIn final : public RecordOutput {
public:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::string text;
    int appends = 0, syncs = 0;
    bool hold = false;
    std::atomic<int> failWith{0};
    void setHold(bool on) {
      {
        const std::lock_guard lock(mutex);
        hold = on;
      }
      changed.notify_all();
    }
    void waitForAppends(int n) {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return appends >= n; });
    }
  };
  explicit DiskStandIn(Shared &shared) : s_(shared) {}
  int append(const char *data, std::size_t size) override {
    std::unique_lock lock(s_.mutex);
    ++s_.appends;
    s_.changed.notify_all();
    s_.changed.wait(lock, [&] { return !s_.hold; });
    if (const int error = s_.failWith.load())
      return error;
    s_.text.append(data, size);
    return 0;
  }
  int sync() override {
    const std::lock_guard lock(s_.mutex);
    ++s_.syncs;
    return 0;
  }

private:
  Shared &s_;
};

// A clock that counts one millisecond per event.
RecordClock countingClock() {
  auto n = std::make_shared<int>(0);
  return [n] {
    return RecordStamp{std::chrono::system_clock::time_point{}, static_cast<double>((*n)++)};
  };
}

std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    out.push_back(l);
  return out;
}

class RunRecordTest : public ::testing::Test {
protected:
  void open(std::chrono::milliseconds interval = 1h) {
    record = std::make_unique<RunRecord>(
        std::make_unique<DiskStandIn>(disk), "records/x.jsonl", countingClock(),
        [this](const RecordStatus &s) {
          const std::lock_guard lock(statusMutex);
          statuses.push_back(s);
        },
        interval);
  }
  DiskStandIn::Shared disk;
  std::mutex statusMutex;
  std::vector<RecordStatus> statuses;
  std::unique_ptr<RunRecord> record;
};

TEST_F(RunRecordTest, EachLineIsWrittenAtOnceAndSyncedAtMostOncePerInterval) {
  open(1h);
  std::uint64_t last = 0;
  for (int i = 0; i < 100; ++i)
    last = record->record(restartEvent(i + 1));
  EXPECT_EQ(last, 100u);
  record->waitWritten(last); // returns long before the interval is over
  {
    const std::lock_guard lock(disk.mutex);
    EXPECT_EQ(lines(disk.text).size(), 100u);
    EXPECT_EQ(disk.syncs, 0) << "no sync before the interval is over";
  }
  record->waitWritten(record->record(restartEvent(101)));
  {
    const std::lock_guard lock(disk.mutex);
    EXPECT_EQ(lines(disk.text).size(), 101u);
    EXPECT_EQ(disk.syncs, 0);
  }
  record.reset(); // exit: synced once
  EXPECT_EQ(disk.syncs, 1);
  const auto written = lines(disk.text);
  ASSERT_EQ(written.size(), 101u);
  // Each line closes with the hash of the one before it; the first with that of the name.
  EXPECT_EQ(written.front(), "{\"t\":\"1970-01-01T00:00:00.000Z\",\"ms\":0.000,\"event\":"
                             "\"restart\",\"cycle\":1,\"prev\":\"" +
                                 sha256Hex("x.jsonl") + "\"}");
  EXPECT_EQ(written.back(), "{\"t\":\"1970-01-01T00:00:00.000Z\",\"ms\":100.000,\"event\":"
                            "\"restart\",\"cycle\":101,\"prev\":\"" +
                                sha256Hex(written[99]) + "\"}");
}

TEST_F(RunRecordTest, KeepsTheNewest200ForTheWindowAndHandsEachLineToTheListener) {
  open();
  std::vector<std::string> heard;
  record->setListener([&](const RecordedEvent &e) { heard.emplace_back(e.line); });
  for (int i = 0; i < 250; ++i)
    record->record(restartEvent(i + 1));
  const auto recent = record->recent();
  ASSERT_EQ(recent.size(), kRecentEvents);
  EXPECT_NE(recent.front().find("\"cycle\":51}"), std::string::npos) << recent.front();
  EXPECT_NE(recent.back().find("\"cycle\":250}"), std::string::npos) << recent.back();
  ASSERT_EQ(heard.size(), 250u);
  EXPECT_EQ(heard.back(), recent.back());
  // What is handed on (the socket, the broker, the page) has no prev: that is the file's.
  EXPECT_EQ(heard.back().find("\"prev\""), std::string::npos) << heard.back();
  EXPECT_EQ(record->taken(), 250u);
}

TEST_F(RunRecordTest, AFullDiskIsReportedOnceAndAGapCountsTheEventsLost) {
  open();
  record->record(restartEvent(1));
  record->flush();
  disk.failWith = ENOSPC;
  record->record(restartEvent(2));
  record->record(restartEvent(3));
  record->flush();
  record->record(restartEvent(4));
  record->flush(); // still full: no second report
  disk.failWith = 0;
  record->record(restartEvent(5));
  record->flush();

  ASSERT_EQ(statuses.size(), 2u);
  EXPECT_EQ(statuses[0].kind, RecordStatus::Kind::kFailed);
  EXPECT_EQ(statuses[0].error, ENOSPC);
  EXPECT_EQ(statuses[1].kind, RecordStatus::Kind::kWritingAgain);
  EXPECT_EQ(statuses[1].lost, 3u);
  EXPECT_EQ(record->lost(), 3u);

  const auto written = lines(disk.text);
  ASSERT_EQ(written.size(), 3u);
  EXPECT_NE(written[0].find("\"cycle\":1,"), std::string::npos);
  // The gap stands where the lost events were, stamped like the first event after them, with
  // why; the chain goes on from the last line the file holds.
  const std::string gap = "{\"t\":\"1970-01-01T00:00:00.000Z\",\"ms\":4.000,\"event\":\"gap\","
                          "\"lost\":3,\"error\":28,\"problem\":\"No space left on device\"";
  EXPECT_EQ(written[1], gap + ",\"prev\":\"" + sha256Hex(written[0]) + "\"}");
  EXPECT_EQ(written[2], "{\"t\":\"1970-01-01T00:00:00.000Z\",\"ms\":4.000,\"event\":\"restart\","
                        "\"cycle\":5,\"prev\":\"" +
                            sha256Hex(written[1]) + "\"}");
  EXPECT_EQ(record->recent().back(), gap + "}") << "the window sees the gap too, without prev";
}

TEST_F(RunRecordTest, AWriterThatDoesNotComeBackCostsEventsNotMemory) {
  open(1h);
  // The writer hangs in its first write; what comes after waits for it.
  disk.setHold(true);
  record->record(restartEvent(1));
  disk.waitForAppends(1);
  // The lines that fit, with the stamps the counting clock gives them.
  std::size_t fit = 0;
  for (std::size_t bytes = 0;; ++fit) {
    std::string l;
    appendRecordLine(l, RecordStamp{{}, static_cast<double>(fit + 1)}, restartEvent(1));
    if (bytes + l.size() > kMaxPendingBytes)
      break;
    bytes += l.size();
  }
  for (std::size_t i = 0; i < fit + 25; ++i)
    record->record(restartEvent(1));
  EXPECT_EQ(record->lost(), 25u);
  disk.setHold(false);
  record->flush();
  record->record(exitEvent());
  record.reset();
  const auto written = lines(disk.text);
  ASSERT_EQ(written.size(), fit + 3);
  EXPECT_NE(written[fit + 1].find("\"event\":\"gap\",\"lost\":25,\"problem\":\"more lines waited"),
            std::string::npos)
      << written[fit + 1];
}

TEST_F(RunRecordTest, TheStationWindowTakesTheNewestLinesAndTheNotices) {
  open();
  StationNotices notices(nullptr);
  notices.post(recordStatusLine("tavelor-sim", "/lab/records/r.jsonl",
                                {RecordStatus::Kind::kFailed, ENOSPC, 0}));
  notices.post(recordStatusLine("tavelor-sim", "/lab/records/r.jsonl",
                                {RecordStatus::Kind::kWritingAgain, 0, 1}));
  record->record(exitEvent());
  StationSnapshot snapshot;
  takeRecordInto(snapshot, *record, notices);
  EXPECT_EQ(snapshot.recordPath, "records/x.jsonl");
  EXPECT_EQ(snapshot.eventsCount, 1u);
  ASSERT_EQ(snapshot.events.size(), 1u);
  EXPECT_EQ(snapshot.notices,
            (std::vector<std::string>{
                "tavelor-sim: cannot write the record /lab/records/r.jsonl: No space left on "
                "device; the run goes on",
                "tavelor-sim: the record /lab/records/r.jsonl is written again; 1 event lost"}));
}

TEST(RecordFile, OneFilePerStartInRecordsNamedByTheUtcStartTime) {
  testing::TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::chrono::system_clock::time_point start{1798050682123ms};
  const OpenedRecord first = createRecordFile(dir.path(), start);
  const OpenedRecord second = createRecordFile(dir.path(), start);
  ASSERT_GE(first.fd, 0) << first.error;
  ASSERT_GE(second.fd, 0) << second.error;
  EXPECT_EQ(first.path, dir.path() + "/records/20261223T183122Z.jsonl");
  EXPECT_EQ(second.path, dir.path() + "/records/20261223T183122Z-2.jsonl");
  {
    RunRecord record(std::make_unique<FileRecordOutput>(first.fd), first.path, countingClock());
    record.record(exitEvent());
  }
  ::close(second.fd);
  std::ifstream in(first.path);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text,
            "{\"t\":\"1970-01-01T00:00:00.000Z\",\"ms\":0.000,\"event\":\"exit\",\"prev\":\"" +
                sha256Hex("20261223T183122Z.jsonl") + "\"}\n");

  // A file where the folder should be: no record, and the reason.
  testing::TempDir blocked;
  std::ofstream(blocked.file("records")) << "x";
  const OpenedRecord refused = createRecordFile(blocked.path(), start);
  EXPECT_EQ(refused.fd, -1);
  EXPECT_EQ(refused.error, ENOTDIR);
}

TEST(RecordFile, AWriteCutShortIsTakenBackSoTheFileHoldsOnlyWholeLines) {
  // A file size limit cuts a write short the way a disk that fills up in its middle does.
  testing::TempDir dir;
  const std::string path = dir.file("r.jsonl");
  FileRecordOutput file(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 20;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const int first = file.append("{\"a\":1}\n", 8);
  const int second = file.append("{\"b\":22222222}\n", 16); // 12 bytes fit
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldSignal);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, EFBIG);
  EXPECT_EQ(file.append("{\"c\":3}\n", 8), 0);
  std::ifstream in(path);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "{\"a\":1}\n{\"c\":3}\n");

  // /dev/full takes nothing: every write fails with ENOSPC, as on a full disk.
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  FileRecordOutput full(fd);
  EXPECT_EQ(full.append("{}\n", 3), ENOSPC);
}

} // namespace
} // namespace tavelor
