// tavelor-record on record files as the programs write them, and on damaged ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "config_tool.h"
#include "helpers/temp_dir.h"
#include "record_tool.h"

namespace tavelor::testing {
namespace {

struct RecordRun {
  int status;
  std::string out, err;
};

RecordRun runRecord(const std::vector<std::string> &args) {
  std::ostringstream out, err;
  const int status = runRecordTool(args, out, err);
  return {status, out.str(), err.str()};
}

const char *const kRecord =
    R"({"t":"2026-12-23T18:31:20.000Z","ms":1.5,"event":"start","program":"tavelor-sim","version":"0.1.0","card":"simulated","address":570,"folder":"/lab","config_found":false,"load_error":0}
{"t":"2026-12-23T18:31:21.000Z","ms":1000.25,"event":"run","slot":0,"number":0,"name":"Sp\u00fclen, \"kalt\"","cycle":"2","valve1":"0.1","valve2":"0.1","pump":"","speed":"1.5","direction":"left","mode":"voltage","speed_factor":1,"volume_factor":1,"description":"","hand_ml":0.144}
{"t":"2026-12-23T18:31:27.000Z","ms":7001.0,"event":"valve","valve":1,"source":"cycle","due":0.1,"at":0.1005,"late_ms":3,"position":2}
{"t":"2026-12-23T18:31:27.000Z","ms":7001.0,"event":"valve","valve":2,"source":"cycle","due":0.1,"at":0.1005,"late_ms":3,"position":2}
not json at all
{"t":"2026-12-23T18:31:29.000Z","ms":9001.0,"event":"speed","source":"cycle","index":1,"value":2,"mode":"voltage","dac":1638,"volts":2,"due":0.15,"at":0.1509,"late_ms":54}
["t"]
{"t":"2026-12-23T18:31:30.000Z","ms":10000,"event":"valve","valve":2,"source":"manual","position":3}
{"t":"2026-12-23T18:31:31.000Z","ms":11000,"event":"gap","lost":4}
{"t":"2026-12-23T18:33:21.000Z","ms":121000,"event":"restart","cycle":2}
{"ms":1,"event":"exit"}
{"t":"2026-12-23T18:33:30.000Z","ms":130000,"event":"stop","how":"Stop","cycles":1,"volume_ml":3.25}
)";

class RecordToolTest : public ::testing::Test {
protected:
  void SetUp() override { std::ofstream(dir.file("r.jsonl"), std::ios::binary) << kRecord; }
  TempDir dir;
};

TEST_F(RecordToolTest, SummaryCountsWhatTheRecordSaysAndRefusesDamagedLinesByNumber) {
  const RecordRun run = runRecord({"summary", dir.file("r.jsonl")});
  EXPECT_EQ(run.status, kToolBadInput);
  // The volume counts what the stop events give and what was pumped by hand besides.
  EXPECT_EQ(run.out, "events: 9\n"
                     "damaged lines: 3\n"
                     "runs: 1\n"
                     "cycles completed: 1\n"
                     "valve 1 steps: 1 (1 by the cycle, 0 by hand)\n"
                     "valve 2 steps: 2 (1 by the cycle, 1 by hand)\n"
                     "speed changes: 1\n"
                     "latest lateness: 54.0 ms\n"
                     "largest lateness: 54.0 ms\n"
                     "volume: 3.394 ml\n"
                     "volume by hand: 0.144 ml\n"
                     "events lost: 4\n");
  const std::string name = dir.file("r.jsonl");
  EXPECT_EQ(run.err, "tavelor-record: " + name + ":5: damaged line (not JSON)\n" +
                         "tavelor-record: " + name + ":7: damaged line (not a JSON object)\n" +
                         "tavelor-record: " + name + ":11: damaged line (no \"t\")\n");
}

TEST_F(RecordToolTest, CsvHasFixedColumnsAndQuotesWhatASpreadsheetWouldSplit) {
  const RecordRun run = runRecord({"csv", dir.file("r.jsonl")});
  EXPECT_EQ(run.status, kToolBadInput);
  std::istringstream rows(run.out);
  std::string header, start, method, valve;
  std::getline(rows, header);
  std::getline(rows, start);
  std::getline(rows, method);
  std::getline(rows, valve);
  EXPECT_EQ(header.rfind("t,ms,event,source,valve,index,value,mode,dac,volts,due,at,late_ms,"
                         "position,cycle,",
                         0),
            0u);
  EXPECT_EQ(header.back(), '\r');
  EXPECT_EQ(valve, "2026-12-23T18:31:27.000Z,7001.0,valve,cycle,1,,,,,,0.1,0.1005,3,2,,,,,,,,,,,"
                   ",,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,\r");
  EXPECT_NE(method.find(",\"Sp\xC3\xBClen, \"\"kalt\"\"\","), std::string::npos) << method;
  std::size_t rowsSeen = 0;
  for (std::string row; std::getline(rows, row);)
    ++rowsSeen;
  EXPECT_EQ(rowsSeen, 9u - 3u);
  EXPECT_EQ(std::count(header.begin(), header.end(), ','),
            std::count(start.begin(), start.end(), ','));
}

TEST_F(RecordToolTest, WrongUseAndUnreadableFiles) {
  EXPECT_EQ(runRecord({}).status, kToolUsage);
  EXPECT_EQ(runRecord({"sum", dir.file("r.jsonl")}).status, kToolUsage);
  EXPECT_EQ(runRecord({"csv"}).status, kToolUsage);
  const RecordRun missing = runRecord({"csv", dir.file("none.jsonl")});
  EXPECT_EQ(missing.status, kToolBadInput);
  EXPECT_EQ(missing.err,
            "tavelor-record: cannot read " + dir.file("none.jsonl") + ": No such file or directory\n");
  const RecordRun help = runRecord({"--help"});
  EXPECT_EQ(help.status, kToolOk);
  EXPECT_NE(help.out.find("summary FILE"), std::string::npos);
  std::ofstream(dir.file("clean.jsonl")) << "{\"t\":\"x\",\"ms\":0,\"event\":\"exit\"}\n";
  EXPECT_EQ(runRecord({"summary", dir.file("clean.jsonl")}).status, kToolOk);
}

} // namespace
} // namespace tavelor::testing
