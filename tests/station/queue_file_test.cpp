// tavelor-queue.json: read back as written with the keys of others kept; a damaged file
// empties the queue with one line and is kept aside before the first save replaces it.
#include "station/queue_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "helpers/temp_dir.h"

namespace tavelor {
namespace {

// Binary mode keeps the bytes exactly as stored. A file that cannot be opened gives an empty
// string, so a missing file shows up as a failed comparison.
std::string fileText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a temporary, destroyed at the end of the statement, so the text is flushed and the
// file closed before a loader opens it.
void writeFile(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(QueueFile, ReadBackAsWrittenWithTheKeysOfOthersKept) {
  testing::TempDir dir{"tavelor-queue-file"};
  const std::string given =
      R"({"state": "running", "current": 1, "operator": {"name": "ada"}, "entries": [)"
      R"({"method": "Sp\u00fclen", "cycles": 3, "note": "rinse first"},)"
      R"({"method": "Standard", "minutes": 2.5, "start_at": "2027-03-28T06:00", "then": "stop"},)"
      R"({"method": "Standard", "until_stopped": true}]})";
  writeFile(queueFilePath(dir.path()), given);
  const QueueLoad load = loadQueueFile(dir.path());
  ASSERT_EQ(load.problem, "");
  const QueueContents &c = load.contents;
  EXPECT_EQ(c.state, QueueState::kRunning);
  EXPECT_EQ(c.current, 1u);
  ASSERT_EQ(c.entries.size(), 3u);
  EXPECT_EQ(c.entries[0].method, "Sp\xFClen"); // the stored 8-bit name
  EXPECT_EQ(c.entries[0].end, QueueEnd::kCycles);
  EXPECT_EQ(c.entries[0].cycles, 3);
  EXPECT_EQ(c.entries[1].end, QueueEnd::kMinutes);
  EXPECT_EQ(c.entries[1].minutes, 2.5);
  EXPECT_EQ(c.entries[1].startAt, "2027-03-28T06:00");
  EXPECT_EQ(c.entries[1].then, QueueThen::kStop);
  EXPECT_EQ(c.entries[2].end, QueueEnd::kUntilStopped);

  // With nullopt there is no damaged file to set aside before the save.
  QueueFileSaver saver(dir.path(), std::nullopt);
  ASSERT_EQ(saver.save(c), std::nullopt);
  const std::string written = fileText(queueFilePath(dir.path()));
  EXPECT_NE(written.find(R"("note": "rinse first")"), std::string::npos) << written;
  EXPECT_NE(written.find(R"("operator": {)"), std::string::npos) << written;
  std::string why;
  const std::optional<QueueContents> again = parseQueueFile(written, why);
  ASSERT_TRUE(again) << why;
  // Compared with the saved text, not with the given one, because the writer lays the JSON out
  // differently. Parsing and writing again must change nothing.
  EXPECT_EQ(queueFileText(*again), written);
}

TEST(QueueFile, ADamagedFileGivesAnEmptyQueueAndOneLineAndIsKeptBeforeTheFirstSave) {
  // The texts fail at successive depths: syntax, the outermost type, the state, an entry without
  // an end, a count of 0, and an index of 4 with one entry. Messages number entries from 1, so
  // entries[0] is "entry 1".
  const struct {
    std::string text;
    std::string why;
  } cases[] = {
      {"{\"state\": \"running\", \"entr", "not JSON"},
      {"[]", "not a JSON object"},
      {R"({"state": "asleep", "current": 0, "entries": []})", "\"state\" is not a queue's state"},
      {R"({"state": "idle", "current": 0, "entries": [{"method": "A"}]})",
       "entry 1: give one of \"cycles\", \"minutes\" and \"until_stopped\""},
      {R"({"state": "idle", "current": 0, "entries": [{"method": "A", "cycles": 0}]})",
       "entry 1: \"cycles\" must be a whole number from 1"},
      {R"({"state": "idle", "current": 4, "entries": [{"method": "A", "cycles": 2}]})",
       "\"current\" is not one of the entries"},
  };
  for (const auto &c : cases) {
    // A new folder per case, so a .damaged file from an earlier case cannot satisfy the check
    // below.
    testing::TempDir dir{"tavelor-queue-file"};
    const std::string path = queueFilePath(dir.path());
    writeFile(path, c.text);
    QueueLoad load = loadQueueFile(dir.path());
    EXPECT_TRUE(load.contents.entries.empty()) << c.text;
    EXPECT_EQ(load.problem, path + ": damaged (" + c.why +
                                "); the queue starts empty; it is kept as " + path + ".damaged")
        << c.text;
    // Loading reports the damage and load.damaged carries it to the saver, whose first save must
    // leave the old bytes under .damaged.
    QueueFileSaver saver(dir.path(), load.damaged);
    ASSERT_EQ(saver.save(load.contents), std::nullopt);
    EXPECT_EQ(fileText(path + ".damaged"), c.text);
    EXPECT_EQ(fileText(path), "{\n \"state\": \"idle\",\n \"current\": 0,\n \"entries\": []\n}\n");
  }
}

} // namespace
} // namespace tavelor
