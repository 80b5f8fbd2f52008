// tavelor-record on record files as the programs write them, and on damaged ones.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "config_tool.h"
#include "helpers/temp_dir.h"
#include "record_csv.h"
#include "record_tool.h"
#include "tool_test_support.h"

namespace tavelor::testing {
namespace {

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
  // The temporary stream is closed at the end of the statement, so the file is complete before a
  // tool reads it.
  void SetUp() override { std::ofstream(dir.file("r.jsonl"), std::ios::binary) << kRecord; }
  TempDir dir;
};

TEST_F(RecordToolTest, SummaryCountsWhatTheRecordSaysAndRefusesDamagedLinesByNumber) {
  const ToolRun run = runRecord({"summary", dir.file("r.jsonl")});
  // Damage sets the exit status but does not stop the reading: the figures of the good lines are
  // still printed.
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
                     "events lost: 4\n"
                     "incomplete: 4 events lost after 2026-12-23T18:31:30.000Z (line 9)\n");
  const std::string name = dir.file("r.jsonl");
  // Lines count from 1, and each reason tells a different stage: the text does not parse, it
  // parses to something other than an object, or the object lacks a required key.
  EXPECT_EQ(run.err, "tavelor-record: " + name + ":5: damaged line (not JSON)\n" +
                         "tavelor-record: " + name + ":7: damaged line (not a JSON object)\n" +
                         "tavelor-record: " + name + ":11: damaged line (no \"t\")\n");
}

TEST_F(RecordToolTest, CsvHasFixedColumnsAndQuotesWhatASpreadsheetWouldSplit) {
  const ToolRun run = runRecord({"csv", dir.file("r.jsonl")});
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
  // Rows end in CR LF; getline takes the LF and leaves the CR.
  EXPECT_EQ(header.back(), '\r');
  // A column the event has no value for stays as an empty cell, which keeps the later ones in
  // place. The time 7001.0 keeps its written zero.
  EXPECT_EQ(valve, "2026-12-23T18:31:27.000Z,7001.0,valve,cycle,1,,,,,,0.1,0.1005,3,2,,,,,,,,,,,"
                   ",,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,\r");
  // The JSON escape has become UTF-8. The comma and the quotes in the name make the cell quoted,
  // with its inner quotes doubled.
  EXPECT_NE(method.find(",\"Sp\xC3\xBClen, \"\"kalt\"\"\","), std::string::npos) << method;
  std::size_t rowsSeen = 0;
  for (std::string row; std::getline(rows, row);)
    ++rowsSeen;
  // Nine good events, less the three rows already read; damaged lines leave no row.
  EXPECT_EQ(rowsSeen, 9u - 3u);
  // Counting commas works for the start row because none of its texts holds one. The method row
  // could not be used this way.
  EXPECT_EQ(std::count(header.begin(), header.end(), ','),
            std::count(start.begin(), start.end(), ','));
}

// Records of before every event named who caused it gave `by` on the save alone, as "operator"
// or "request": they read as any record does, beside the ones that name everybody.
TEST_F(RecordToolTest, OldAndNewOriginsReadAlike) {
  std::ofstream(dir.file("o.jsonl"), std::ios::binary)
      << R"({"t":"2026-12-23T18:31:20.000Z","ms":1,"event":"save","path":"/lab/korvent.ini","error":0,"by":"operator"}
{"t":"2026-12-23T18:31:21.000Z","ms":2,"event":"save","path":"/lab/korvent.ini","error":0,"by":"request"}
{"t":"2026-12-23T18:31:22.000Z","ms":3,"event":"valve","valve":1,"source":"manual","position":2,"by":"mqtt","claimed_by":"ada"}
)";
  const ToolRun summary = runRecord({"summary", dir.file("o.jsonl")});
  EXPECT_EQ(summary.status, kToolOk) << summary.err;
  // A damaged line would also show in the exit status; the count makes sure that the old lines
  // were taken as events and not skipped.
  EXPECT_EQ(summary.out.rfind("events: 3\ndamaged lines: 0\n", 0), 0u) << summary.out;
  const ToolRun csv = runRecord({"csv", dir.file("o.jsonl")});
  EXPECT_EQ(csv.status, kToolOk) << csv.err;
  // The rows end in the columns by, severity, signal, outputs and claimed_by, then the chain's and the queue's.
  std::istringstream rows(csv.out);
  std::string row;
  std::getline(rows, row);
  // Nine columns follow "by", hence nine commas after operator and request. In the last row
  // claimed_by is the fourth of them, so ada has four commas before it and five behind.
  for (const char *end : {",operator,,,,,,,,,\r", ",request,,,,,,,,,\r", ",mqtt,,,,ada,,,,,\r"}) {
    ASSERT_TRUE(std::getline(rows, row));
    EXPECT_TRUE(row.ends_with(end)) << row;
    EXPECT_EQ(std::count(row.begin(), row.end(), ','), kRecordFieldCount - 1) << row;
  }
}

TEST_F(RecordToolTest, WrongUseAndUnreadableFiles) {
  // Wrong arguments and unreadable files have different exit statuses, so a script can tell a
  // mistake in its call from a bad record.
  EXPECT_EQ(runRecord({}).status, kToolUsage);
  EXPECT_EQ(runRecord({"sum", dir.file("r.jsonl")}).status, kToolUsage);
  EXPECT_EQ(runRecord({"csv"}).status, kToolUsage);
  const ToolRun missing = runRecord({"csv", dir.file("none.jsonl")});
  EXPECT_EQ(missing.status, kToolBadInput);
  EXPECT_EQ(missing.err, "tavelor-record: cannot read " + dir.file("none.jsonl") +
                             ": No such file or directory\n");
  const ToolRun help = runRecord({"--help"});
  EXPECT_EQ(help.status, kToolOk);
  EXPECT_NE(help.out.find("summary FILE"), std::string::npos);
  // A record need not begin with a start event, and a time without a fraction is good: this single
  // line gives a clean exit.
  std::ofstream(dir.file("clean.jsonl"))
      << "{\"t\":\"2026-12-23T18:31:20Z\",\"ms\":0,\"event\":\"exit\"}\n";
  EXPECT_EQ(runRecord({"summary", dir.file("clean.jsonl")}).status, kToolOk);
  const ToolRun version = runRecord({"--version"});
  EXPECT_EQ(version.status, kToolOk);
  EXPECT_EQ(version.out, "tavelor-record " TAVELOR_VERSION "\n");
}

// A line whose fields are of the wrong type or range is refused by its number, as a damaged
// one is; nothing it holds reaches the figures, and nesting cannot exhaust the stack.
TEST_F(RecordToolTest, FieldsOfTheWrongTypeOrRangeRefuseTheirLine) {
  // Balanced, so the depth is the one thing wrong with the line.
  const std::string deep = std::string(50000, '[') + std::string(50000, ']');
  // A key of the wrong type can count as missing, as "ms" given as text does. 9007199254740993 is
  // 2^53 + 1, the first whole number a double cannot hold; 2^53 itself is still taken, as the gaps
  // below show.
  const struct {
    std::string fields;
    const char *reason;
  } cases[] = {
      {R"("t":"yesterday","ms":1)", "\"t\" is not a time"},
      {R"("t":"2026-13-23T18:31:20Z","ms":1)", "\"t\" is not a time"},
      {R"("t":"2026-12-23T18:31:20Z","ms":-1)", "\"ms\" is not a time since the start"},
      {R"("t":"2026-12-23T18:31:20Z","ms":"1")", "no \"ms\""},
      {R"("t":"2026-12-23T18:31:20Z","ms":1,"event":"gap","lost":1e300)",
       "\"lost\" is not a count"},
      {R"("t":"2026-12-23T18:31:20Z","ms":1,"event":"gap","lost":-4)", "\"lost\" is not a count"},
      {R"("t":"2026-12-23T18:31:20Z","ms":1,"event":"gap","lost":9007199254740993)",
       "\"lost\" is too large"},
      {R"("t":"2026-12-23T18:31:20Z","ms":1,"event":"stop","cycles":"3")",
       "\"cycles\" is not a count"},
      {R"("t":"2026-12-23T18:31:20Z","ms":1,"event":"stop","volume_ml":"3.2")",
       "\"volume_ml\" is not a number"},
      {R"("t":"2026-12-23T18:31:20Z","ms":1,"event":"edit","text":)" + deep,
       "nested deeper than 64 levels"},
  };
  for (const auto &c : cases) {
    std::string line = "{" + c.fields;
    // The cases about "t" and "ms" give no event, so a valid one is added; otherwise its absence
    // would be a second fault in the line.
    if (line.find("\"event\"") == std::string::npos)
      line += R"(,"event":"exit")";
    // A good line comes first, so the reported 2 is really the number of the damaged line.
    std::ofstream(dir.file("bad.jsonl"), std::ios::trunc)
        << R"({"t":"2026-12-23T18:31:19Z","ms":0,"event":"start"})"
        << "\n"
        << line << "}\n";
    // Both commands must refuse the line with the same words, whichever way they use the record.
    for (const char *command : {"summary", "csv"}) {
      const ToolRun run = runRecord({command, dir.file("bad.jsonl")});
      // Cut to 80 characters, or the nested case would print 100000 brackets on failure.
      EXPECT_EQ(run.status, kToolBadInput) << c.fields.substr(0, 80);
      EXPECT_EQ(run.err, "tavelor-record: " + dir.file("bad.jsonl") + ":2: damaged line (" +
                             c.reason + ")\n");
    }
  }
  // Two gaps of the largest count add up without overflow.
  std::ofstream(dir.file("gaps.jsonl"), std::ios::trunc)
      << R"({"t":"2026-12-23T18:31:19Z","ms":0,"event":"gap","lost":9007199254740992})"
      << "\n"
      << R"({"t":"2026-12-23T18:31:20Z","ms":1,"event":"gap","lost":9007199254740992})"
      << "\n";
  // The sum is 2^54, which a 64-bit integer holds with room to spare. The first gap has no event
  // before it, and the second is placed after the first, so a gap itself serves as the last known
  // time.
  const ToolRun gaps = runRecord({"summary", dir.file("gaps.jsonl")});
  EXPECT_NE(gaps.out.find(
                "events lost: 18014398509481984\n"
                "incomplete: 9007199254740992 events lost before the first event (line 1)\n"
                "incomplete: 9007199254740992 events lost after 2026-12-23T18:31:19Z (line 2)\n"),
            std::string::npos)
      << gaps.out;
}

TEST_F(RecordToolTest, CyclesComeFromTheStopsAndARunWithoutItsStopIsNamed) {
  // Two runs, each with a restart at cycle 2. The first stops with one cycle; the second is cut
  // off by a new start, where "ms" also begins again at 0.
  std::ofstream(dir.file("runs.jsonl"), std::ios::trunc)
      << R"({"t":"2026-12-23T18:00:00Z","ms":0,"event":"run","cycle":"1"})"
      << "\n"
      << R"({"t":"2026-12-23T18:01:00Z","ms":1,"event":"restart","cycle":2})"
      << "\n"
      << R"({"t":"2026-12-23T18:01:30Z","ms":2,"event":"stop","cycles":1,"volume_ml":1.000})"
      << "\n"
      << R"({"t":"2026-12-23T18:05:00Z","ms":3,"event":"run","cycle":"1"})"
      << "\n"
      << R"({"t":"2026-12-23T18:06:00Z","ms":4,"event":"restart","cycle":2})"
      << "\n"
      << R"({"t":"2026-12-23T18:09:00Z","ms":0,"event":"start"})"
      << "\n";
  const ToolRun run = runRecord({"summary", dir.file("runs.jsonl")});
  // A run without its stop is incomplete but not damaged, so the status stays good and a line of
  // the summary tells of it.
  EXPECT_EQ(run.status, kToolOk) << run.err;
  // The total is 1 and not 2: a restart shows that a cycle ended, but the count is taken from the
  // stop.
  EXPECT_NE(run.out.find("runs: 2\ncycles completed: 1\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("incomplete: the run started at 2026-12-23T18:05:00Z has no stop; its "
                         "cycles are not counted\n"),
            std::string::npos)
      << run.out;
}

TEST_F(RecordToolTest, CsvKeepsNumbersAsWrittenAndTheCardsState) {
  std::ofstream(dir.file("n.jsonl"), std::ios::trunc)
      << R"({"t":"2026-12-23T18:00:00Z","ms":12.500,"event":"fast","dac":4095,"volts":5.000})"
      << "\n"
      << R"({"t":"2026-12-23T18:00:01Z","ms":13,"event":"card","state":"lost"})"
      << "\n";
  const ToolRun run = runRecord({"csv", dir.file("n.jsonl")});
  EXPECT_EQ(run.status, kToolOk) << run.err;
  std::istringstream rows(run.out);
  std::string header, fast, card;
  std::getline(rows, header);
  std::getline(rows, fast);
  std::getline(rows, card);
  // The row is cut at its first empty cell, the source, which leaves the time, the 12.500 as
  // written and the event.
  EXPECT_EQ(fast.substr(0, fast.find(",,")), "2026-12-23T18:00:00Z,12.500,fast");
  EXPECT_NE(fast.find(",4095,5.000,"), std::string::npos) << fast;
  // The card's state stands in its own column: a "lost" row and an "up" row differ.
  const auto column = [](const std::string &row, std::size_t n) {
    // Walks past n commas and takes the text up to the next comma or the closing CR. It knows
    // nothing of quotes, which is enough here because none of these rows holds a quoted cell. With
    // too few commas, npos + 1 would wrap to 0 and the search would begin again at the front.
    std::size_t at = 0;
    for (std::size_t i = 0; i < n; ++i)
      at = row.find(',', at) + 1;
    return row.substr(at, row.find_first_of(",\r", at) - at);
  };
  // Found by name, so the test does not depend on where the column stands.
  const auto state = std::find(kRecordCsvColumns.begin(), kRecordCsvColumns.end(), "state");
  ASSERT_NE(state, kRecordCsvColumns.end());
  const auto n = static_cast<std::size_t>(state - kRecordCsvColumns.begin());
  // Checks the cutting itself on the header before the card's row is trusted to it.
  EXPECT_EQ(column(header, n), "state");
  EXPECT_EQ(column(card, n), "lost");
}

// Only a regular file is read: a FIFO would block, a device never ends, a folder is nothing.
TEST_F(RecordToolTest, WhatIsNoRegularFileIsRefusedInOneLine) {
  // With no writer, a plain open of the FIFO for reading would wait for ever, so the tool must
  // refuse it without such an open or this test hangs.
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  const std::pair<std::string, std::string> cases[] = {
      {dir.file("fifo"), "not a regular file (a FIFO)"},
      {"/dev/zero", "not a regular file (a device)"},
      {dir.path(), "not a regular file (a directory)"},
  };
  for (const auto &[path, why] : cases) {
    const ToolRun run = runRecord({"summary", path});
    EXPECT_EQ(run.status, kToolBadInput);
    // The refusal comes before any figure, so not even an empty summary is printed.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "tavelor-record: cannot read " + path + ": " + why + "\n");
  }
  // What a name holds that a terminal would obey comes out escaped.
  const ToolRun escaped = runRecord({"csv", dir.file("a\x1b[2Jb")});
  EXPECT_EQ(escaped.err, "tavelor-record: cannot read " + dir.file("a\\x1B[2Jb") +
                             ": No such file or directory\n");
}

} // namespace
} // namespace tavelor::testing
