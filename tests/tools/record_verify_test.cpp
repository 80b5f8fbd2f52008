// tavelor-record verify against records the writer made: the first line that breaks the
// chain, found at its place; a record appended to and one a failing disk cut back still
// verify; seals catch a chain written anew, and the lines after the last one are told.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <unistd.h>

#include "helpers/temp_dir.h"
#include "model/record_chain.h"
#include "model/seal_key.h"
#include "model/sha256.h"
#include "record_tool.h"
#include "record_verify.h"
#include "station/record_events.h"
#include "station/run_record.h"

namespace tavelor {
namespace {

using namespace std::chrono_literals;

constexpr const char *kName = "20261223T183122Z.jsonl";

// A clock the test moves; the writer's stamps come from it.
struct TestClock {
  std::shared_ptr<std::atomic<double>> ms = std::make_shared<std::atomic<double>>(0);
  RecordClock clock() const {
    return [ms = ms] { return RecordStamp{{}, ms->load()}; };
  }
};

// The file as a writer leaves it, failing while told to as a full disk does.
class FailingFile final : public RecordOutput {
public:
  FailingFile(int fd, std::atomic<int> &failWith) : file_(fd), failWith_(failWith) {}
  int append(const char *data, std::size_t size) override {
    const int error = failWith_.load();
    return error != 0 ? error : file_.append(data, size);
  }
  int sync() override { return file_.sync(); }
  RecordTail tail() override { return file_.tail(); }

private:
  FileRecordOutput file_;
  std::atomic<int> &failWith_;
};

std::vector<std::string> readLines(const std::string &path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);)
    lines.push_back(l);
  return lines;
}

void writeLines(const std::string &path, const std::vector<std::string> &lines) {
  std::ofstream out(path, std::ios::trunc);
  for (const std::string &l : lines)
    out << l << '\n';
}

// The lines with their prev made again from the first one on, as a forger would.
std::vector<std::string> rechained(const std::vector<std::string> &lines) {
  RecordChain chain(kName);
  std::vector<std::string> out;
  for (const std::string &l : lines) {
    const std::string open = l.substr(0, l.rfind(",\"prev\":")) + "}";
    std::string next;
    chain.append(next, open);
    next.pop_back();
    out.push_back(next);
  }
  return out;
}

class RecordVerifyTest : public ::testing::Test {
protected:
  std::string path() const { return dir.file(kName); }
  int openFile() const {
    return ::open(path().c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  }
  // One program's start: `events` restarts, then a seal when there is a key.
  void writeStart(int events, std::shared_ptr<const SealKey> key = {}, int sealAfter = -1) {
    RunRecord record(std::make_unique<FileRecordOutput>(openFile()), path(), clock.clock());
    record.sealWith(std::move(key));
    for (int i = 1; i <= events; ++i) {
      record.record(restartEvent(i));
      if (i == sealAfter)
        record.seal();
    }
  }
  std::shared_ptr<const SealKey> makeKeys(const std::string &stem) {
    const std::string priv = dir.file(stem + ".pem"), pub = dir.file(stem + ".pub.pem");
    EXPECT_EQ(generateSealKeys(priv, pub), std::nullopt);
    std::ifstream in(pub);
    publicPem[stem] = std::string(std::istreambuf_iterator<char>(in), {});
    return loadSealKey(priv).key;
  }
  RecordVerification verify(const std::string &keyStem = {}) const {
    return verifyRecord(path(),
                        keyStem.empty() ? std::nullopt : std::optional(publicPem.at(keyStem)));
  }

  testing::TempDir dir;
  TestClock clock;
  std::map<std::string, std::string> publicPem;
};

TEST_F(RecordVerifyTest, TheFirstLineThatBreaksTheChainIsFoundWithWhy) {
  writeStart(6);
  const std::vector<std::string> good = readLines(path());
  ASSERT_EQ(good.size(), 6u);
  ASSERT_TRUE(verify().ok()) << verify().summary();

  const auto changed = [&](std::size_t i) {
    auto l = good;
    l[i].replace(l[i].find("\"cycle\":"), 9, "\"cycle\":9");
    return l;
  };
  const auto removed = [&](std::size_t i) {
    auto l = good;
    l.erase(l.begin() + static_cast<long>(i));
    return l;
  };
  const auto inserted = [&](std::size_t at, const std::string &line) {
    auto l = good;
    l.insert(l.begin() + static_cast<long>(at), line);
    return l;
  };
  // An inserted line that takes the prev of the line it pushes down, as a forger would.
  const std::string copy = good[2].substr(0, good[2].find("\"cycle\"")) + "\"cycle\":7" +
                           good[2].substr(good[2].find(",\"prev\""));
  struct Case {
    const char *what;
    std::vector<std::string> lines;
    long long line;
    const char *why;
  };
  const Case cases[] = {
      {"line 3 changed", changed(2), 4, "line 4 does not follow line 3: line 3 was changed"},
      {"line 3 removed", removed(2), 3,
       "line 3 does not follow line 2: line 2 was changed, or "
       "lines were removed between them"},
      {"inserted with the prev it pushes down", inserted(2, copy), 3,
       "line 3 was inserted: line 4 follows line 2"},
      {"inserted with a prev of its own", inserted(2, rechained({good[4]})[0]), 3,
       "line 3 was inserted: line 4 follows line 2"},
      {"inserted without a prev", inserted(2, "{\"t\":\"x\"}"), 3, "line 3 has no prev at its end"},
      {"first line removed", removed(0), 1, "line 1 does not follow the file's name"},
      {"last line cut short",
       [&] {
         auto l = good;
         l[5].pop_back();
         return l;
       }(),
       6, "line 6 has no prev at its end"},
  };
  for (const Case &c : cases) {
    writeLines(path(), c.lines);
    const RecordVerification result = verify();
    EXPECT_FALSE(result.ok()) << c.what;
    EXPECT_EQ(result.brokenLine, c.line) << c.what;
    EXPECT_EQ(result.summary().rfind(std::string("the chain breaks: ") + c.why, 0), 0u)
        << c.what << ": " << result.summary();
  }

  // The tool: one line for each file on the stream it belongs on, exit 1 when one breaks.
  writeLines(path(), good);
  const std::string renamed = dir.file("20261223T183123Z.jsonl");
  writeLines(renamed, good);
  std::ostringstream out, err;
  EXPECT_EQ(runRecordTool({"verify", path(), renamed}, out, err), 1);
  EXPECT_EQ(out.str(), path() + ": chain verifies: 6 lines; no seals\n");
  EXPECT_EQ(err.str(), "tavelor-record: " + renamed +
                           ": the chain breaks: line 1 does not follow the file's name "
                           "\"20261223T183123Z.jsonl\": the file was renamed, or its first "
                           "lines were removed or changed\n");
}

TEST_F(RecordVerifyTest, VerifyAndKeygenAreInTheHelpWithinATerminalsWidthAndNeedTheirFiles) {
  std::ostringstream out, err;
  EXPECT_EQ(runRecordTool({"--help"}, out, err), 0);
  const std::string help = out.str();
  EXPECT_NE(help.find("  verify [--key PUBLIC.pem] FILE...\n"), std::string::npos) << help;
  EXPECT_NE(help.find("  keygen PRIVATE.pem PUBLIC.pem\n"), std::string::npos) << help;
  for (std::size_t at = 0, end; at < help.size(); at = end + 1) {
    end = help.find('\n', at);
    EXPECT_LE(end - at, 79u) << help.substr(at, end - at);
  }
  for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
           {"verify"}, {"verify", "--key"}, {"keygen", "a.pem"}, {"keygen", "a.pem", "a.pem"}})
    EXPECT_EQ(runRecordTool(args, out, err), 2) << ::testing::PrintToString(args);
  EXPECT_EQ(runRecordTool({"verify", "--key", dir.file("none.pem"), path()}, out, err), 1);
}

TEST_F(RecordVerifyTest, ARecordAppendedToByASecondStartGoesOnFromItsLastLine) {
  writeStart(3);
  writeStart(2);
  EXPECT_EQ(readLines(path()).size(), 5u);
  RecordVerification result = verify();
  EXPECT_TRUE(result.ok()) << result.summary();
  EXPECT_EQ(result.lines, 5);

  // A line a killed program left without its line feed stays a line of its own; the chain
  // goes on from it, and the reader finds that line damaged, not the ones after it.
  { std::ofstream(path(), std::ios::app) << "{\"t\":\"2026-12-23T18:3"; }
  writeStart(1);
  const auto lines = readLines(path());
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[5], "{\"t\":\"2026-12-23T18:3");
  EXPECT_EQ(chainedPrev(lines[6]), sha256Hex(lines[5]));
  result = verify();
  EXPECT_EQ(result.brokenLine, 6) << result.summary();
}

TEST_F(RecordVerifyTest, ARecordAFailingDiskCutBackVerifiesAndItsGapSaysWhy) {
  std::atomic<int> failWith{0};
  {
    RunRecord record(std::make_unique<FailingFile>(openFile(), failWith), path(), clock.clock());
    record.record(restartEvent(1));
    record.flush();
    failWith = ENOSPC;
    record.record(restartEvent(2));
    record.record(restartEvent(3));
    record.flush();
    failWith = 0;
    record.record(restartEvent(4));
  }
  const RecordVerification result = verify();
  EXPECT_TRUE(result.ok()) << result.summary();
  EXPECT_EQ(result.summary(), "chain verifies: 3 lines; 1 gap, 2 events lost, the first at line "
                              "2 (No space left on device); no seals");
}

TEST_F(RecordVerifyTest, SealsCatchAChainWrittenAnewAndTellTheUnsealedTail) {
  const auto key = makeKeys("station");
  makeKeys("other");
  writeStart(5, key, 3); // 3 events, the seal as line 4, 2 events
  const std::vector<std::string> good = readLines(path());
  ASSERT_EQ(good.size(), 6u);
  EXPECT_NE(good[3].find("\"event\":\"seal\",\"line\":4,\"signature\":\""), std::string::npos)
      << good[3];

  RecordVerification result = verify("station");
  EXPECT_TRUE(result.ok()) << result.summary();
  EXPECT_EQ(result.summary(), "chain verifies: 6 lines; 1 seal verifies, the last at line 4; 2 "
                              "lines after it unsealed, from line 5");
  EXPECT_FALSE(verify("other").ok());
  EXPECT_EQ(verify("other").badSealLine, 4);

  // A line before the seal changed and every prev made again: the chain holds, the seal not.
  std::vector<std::string> forged = good;
  forged[1].replace(forged[1].find("\"cycle\":2"), 9, "\"cycle\":8");
  writeLines(path(), rechained(forged));
  EXPECT_TRUE(verify().ok()) << "the chain alone is written anew";
  result = verify("station");
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.summary().find("the seal at line 4 does not verify with this key"),
            std::string("chain verifies: 6 lines; ").size())
      << result.summary();

  // Changed after the seal: only the chain after it shows, the seal still holds.
  forged = good;
  forged[4].replace(forged[4].find("\"cycle\":4"), 9, "\"cycle\":8");
  writeLines(path(), rechained(forged));
  EXPECT_TRUE(verify("station").ok()) << "lines after the last seal are unsealed";

  // A record without a seal proves nothing against the key.
  writeLines(path(), rechained({good[0], good[1]}));
  result = verify("station");
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.summary(), "chain verifies: 2 lines; no seal to check: every line unsealed");
}

TEST_F(RecordVerifyTest, TheChainIsSealedEveryHourOnTheRecordsClock) {
  const auto key = makeKeys("station");
  {
    RunRecord record(std::make_unique<FileRecordOutput>(openFile()), path(), clock.clock());
    record.sealWith(key);
    record.record(restartEvent(1));
    clock.ms->store(kSealIntervalMs - 1);
    record.record(restartEvent(2));
    clock.ms->store(kSealIntervalMs);
    record.record(restartEvent(3)); // an hour since the start: a seal follows it
    clock.ms->store(2 * kSealIntervalMs - 1);
    record.record(restartEvent(4));
  }
  const auto lines = readLines(path());
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_NE(lines[3].find("\"ms\":3600000.000,\"event\":\"seal\",\"line\":4"), std::string::npos)
      << lines[3];
  EXPECT_TRUE(verify("station").ok()) << verify("station").summary();
}

} // namespace
} // namespace tavelor
