// tavelor-record report and plot on a record the program wrote while it ran a method for
// whole cycles, and on written records that try to break out of the page.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "config_tool.h"
#include "record_tool.h"
#include "recorded_run.h"
#include "tool_test_support.h"

namespace tavelor::testing {
namespace {

std::string fileText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The line of `text` that begins with `head`, without the head.
std::string lineAfter(const std::string &text, const std::string &head) {
  const std::size_t at = text.find(head);
  if (at == std::string::npos)
    return "(no " + head + ")";
  const std::size_t from = at + head.size();
  return text.substr(from, text.find('\n', from) - from);
}

// The drawings of a plot or a report, parsed by an XML parser: a line each with their valve
// marks ("valve-1 6 valve-2 3"), or why they are not SVG.
std::string svgMarks(const std::string &path) {
  const std::string command =
      std::string(TAVELOR_PYTHON) + " " + TAVELOR_SVG_MARKS + " '" + path + "' 2>&1";
  std::FILE *pipe = ::popen(command.c_str(), "r");
  if (!pipe)
    return "(cannot run the check)";
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe))
    out += buffer;
  const int status = ::pclose(pipe);
  return status == 0 ? out : "(exit " + std::to_string(status) + ") " + out;
}

class RecordReportTest : public RecordedRunTest {
protected:
  void SetUp() override {
    open();
    // Both valves at 0.5, valve 1 at 0.1 too: three marks a cycle; three speeds.
    typeMethod({{id::kCycleEdit, "1"},
                {id::kValve1Edit, "0.1,0.5"},
                {id::kValve2Edit, "0.5"},
                {id::kPumpEdit, "0.25,0.6"},
                {id::kSpeedEdit, "1,2,3"}});
  }
  std::string out(const std::string &name) const { return dir.file(name); }
};

TEST_F(RecordReportTest, AThreeCycleRunHasTheSummarysNumbersAndAMarkForEachValveStep) {
  runCycles(3);
  const std::string path = recordPath();
  const ToolRun summary = runRecord({"summary", path});
  ASSERT_EQ(summary.status, kToolOk) << summary.err;
  ASSERT_EQ(lineAfter(summary.out, "cycles completed: "), "3");

  const ToolRun report = runRecord({"report", path, "--out", out("report.html")});
  ASSERT_EQ(report.status, kToolOk) << report.err;
  EXPECT_EQ(report.out, "");
  const std::string page = fileText(out("report.html"));
  EXPECT_NE(
      page.find("<td class=\"cycles\">" + lineAfter(summary.out, "cycles completed: ") + "</td>"),
      std::string::npos);
  EXPECT_NE(page.find("<td class=\"volume\">" + lineAfter(summary.out, "volume: ") + "</td>"),
            std::string::npos)
      << lineAfter(summary.out, "volume: ");
  // The method as it was at Run, and who stopped it and how.
  EXPECT_NE(page.find("<td class=\"valve1\">0.1,0.5</td>"), std::string::npos);
  EXPECT_NE(page.find("<td class=\"mode\">voltage</td>"), std::string::npos);
  EXPECT_NE(page.find("(Stop)"), std::string::npos);
  EXPECT_NE(page.find("<td class=\"stopped-by\"><span class=\"note\">not recorded</span></td>"),
            std::string::npos);
  EXPECT_NE(page.find("Chain and seals: chain verifies: "), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);

  // Six steps of valve 1 and three of valve 2, as the summary counts them, in both drawings.
  EXPECT_EQ(lineAfter(summary.out, "valve 1 steps: "), "6 (6 by the cycle, 0 by hand)");
  EXPECT_EQ(lineAfter(summary.out, "valve 2 steps: "), "3 (3 by the cycle, 0 by hand)");
  EXPECT_EQ(svgMarks(out("report.html")), "valve-1 6 valve-2 3\n");
  const ToolRun plot = runRecord({"plot", path, "--out", out("run.svg")});
  ASSERT_EQ(plot.status, kToolOk) << plot.err;
  EXPECT_EQ(svgMarks(out("run.svg")), "valve-1 6 valve-2 3\n");
  // The same drawing as the page's, as a document of its own.
  const std::string svg = fileText(out("run.svg"));
  EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=", 0), 0u);
  EXPECT_EQ(svg.find("href"), std::string::npos) << "nothing from elsewhere";
}

// The page says when the record was changed after it was written.
TEST_F(RecordReportTest, APageOfAChangedRecordSaysItsChainBreaks) {
  runCycles(3);
  const std::string path = recordPath();
  std::string text = fileText(path);
  // A line with lines after it: the last line only a seal covers.
  const std::string second = R"("event":"restart","cycle":2)";
  const std::size_t restart = text.find(second);
  ASSERT_NE(restart, std::string::npos);
  text.replace(restart, second.size(), R"("event":"restart","cycle":7)");
  writeText(path, text);
  const ToolRun report = runRecord({"report", path, "--out", out("report.html")});
  ASSERT_EQ(report.status, kToolOk) << report.err;
  const std::string page = fileText(out("report.html"));
  EXPECT_NE(page.find("Chain and seals: the chain breaks: line "),
            std::string::npos)
      << page.substr(page.find("Chain and seals"), 200);
}

// The volume drawn is the record's outputs over time: it ends at the run's volume.
TEST_F(RecordReportTest, ThePlottedVolumeEndsAtTheRunsVolume) {
  runCycles(3);
  const ToolRun plot = runRecord({"plot", recordPath()});
  ASSERT_EQ(plot.status, kToolOk) << plot.err;
  // The volume axis's top and the line's last point, in pixels of the panel.
  const std::size_t line = plot.out.find("<polyline class=\"volume\" points=\"");
  ASSERT_NE(line, std::string::npos);
  const std::string points = plot.out.substr(line, plot.out.find('"', line + 35) - line);
  const double lastY = std::stod(points.substr(points.rfind(',') + 1));
  // 6.4561 ml on an axis from 0 at y 540 to 8 at y 410.
  EXPECT_NEAR((540 - lastY) / 130 * 8, 6.4561, 0.1);
}

TEST_F(RecordReportTest, RunSelectsOneRunAsTheSummaryNumbersThem) {
  runCycles(3);
  runCycles(1);
  const std::string path = recordPath();
  const ToolRun second = runRecord({"report", path, "--run", "2"});
  ASSERT_EQ(second.status, kToolOk) << second.err;
  EXPECT_NE(second.out.find("<h1>Run 2 of 2: Standard</h1>"), std::string::npos);
  EXPECT_EQ(second.out.find("id=\"run-1\""), std::string::npos);
  EXPECT_NE(second.out.find("<td class=\"cycles\">1</td>"), std::string::npos);
  const ToolRun both = runRecord({"report", path});
  ASSERT_EQ(both.status, kToolOk) << both.err;
  EXPECT_NE(both.out.find("<td class=\"cycles\">3</td>"), std::string::npos);
  EXPECT_LT(both.out.find("id=\"run-1\""), both.out.find("id=\"run-2\""));
  // The plot of every run: one drawing, the runs one below the other.
  ASSERT_EQ(runRecord({"plot", path, "--out", out("runs.svg")}).status, kToolOk);
  EXPECT_EQ(svgMarks(out("runs.svg")), "valve-1 6 valve-2 3\nvalve-1 2 valve-2 1\n");

  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"report", path, "--run", "3"},
       kToolBadInput,
       "tavelor-record: " + path + " holds 2 runs, not a run 3\n"},
      {{"plot", path, "--run", "0"}, kToolUsage, "tavelor-record: --run needs a run's number"},
      {{"plot", path, "--run", "two"}, kToolUsage, "tavelor-record: --run needs a run's number"},
      {{"plot", path, "--run"}, kToolUsage, "tavelor-record: --run needs a value\n"},
      {{"plot", path, "--key", "k.pem"}, kToolUsage, "tavelor-record: unknown option --key\n"},
      {{"report", path, path}, kToolUsage, "tavelor-record: one FILE is needed\n"},
      {{"report", path, "--out", dir.path()},
       kToolBadInput,
       "tavelor-record: cannot write " + dir.path() + ": "},
      {{"report", out("none.jsonl")},
       kToolBadInput,
       "tavelor-record: cannot read " + out("none.jsonl") + ": No such file or directory\n"},
  };
  for (const auto &c : cases) {
    const ToolRun r = runRecord(c.args);
    EXPECT_EQ(r.status, c.status) << c.err;
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

// What a record holds is text on the page and in the drawing, whatever it is: a name that
// closes an element, opens a script or an image, or leaves an attribute stays text.
TEST(RecordReport, EveryTextFromTheRecordStaysText) {
  TempDir dir("tavelor-report");
  const std::string path = dir.file("r.jsonl");
  std::ofstream(path)
      << R"({"t":"2026-12-23T18:00:00Z","ms":0,"event":"start","host":"<i>lab</i>","folder":"/lab"})"
         "\n"
      << R"({"t":"2026-12-23T18:00:01Z","ms":1000,"event":"run","name":"</script><img src=x onerror=alert(1)>","cycle":"1","description":"\"'&amp;\u0001","mode":"voltage","by":"socket:<eve>"})"
         "\n"
      << R"({"t":"2026-12-23T18:00:02Z","ms":2000,"event":"alarm","text":"<b onmouseover=x>hot</b>","level":3})"
         "\n"
      << R"({"t":"2026-12-23T18:00:03Z","ms":3000,"event":"valve","valve":1,"source":"manual","position":4,"by":"keyboard:ada"})"
         "\n";
  const ToolRun report = runRecord({"report", path, "--out", dir.file("r.html")});
  ASSERT_EQ(report.status, kToolOk) << report.err;
  const std::string page = fileText(dir.file("r.html"));
  for (const char *raw : {"</script>", "<img", "<b ", "<i>", "<eve>", "\x01", "\"'&amp;"})
    EXPECT_EQ(page.find(raw), std::string::npos) << raw;
  for (
      const char *escaped :
      {"&lt;/script&gt;&lt;img src=x onerror=alert(1)&gt;", "&lt;i&gt;lab&lt;/i&gt;",
       "<td class=\"started-by\">socket:&lt;eve&gt;</td>", "&quot;&#39;&amp;amp;\\x01",
       // An event of a kind the tool does not know is shown with all its fields.
       R"(<td>alarm</td><td><span class="note">not recorded</span></td><td>text &lt;b onmouseover=x&gt;hot&lt;/b&gt;, level 3</td>)",
       "<td>valve</td><td>keyboard:ada</td>"})
    EXPECT_NE(page.find(escaped), std::string::npos) << escaped;
  // A run the record ends before its stop counts no cycles, and the page says why.
  EXPECT_NE(page.find("no stop"), std::string::npos);
  EXPECT_NE(page.find("<td class=\"cycles\">0</td>"), std::string::npos);
  EXPECT_EQ(svgMarks(dir.file("r.html")), "valve-1 1 valve-2 0\n");
  ASSERT_EQ(runRecord({"plot", path, "--out", dir.file("r.svg")}).status, kToolOk);
  EXPECT_EQ(svgMarks(dir.file("r.svg")), "valve-1 1 valve-2 0\n");

  std::ofstream(path, std::ios::trunc) << R"({"t":"2026-12-23T18:00:00Z","ms":0,"event":"start"})"
                                       << "\n";
  const ToolRun none = runRecord({"plot", path});
  EXPECT_EQ(none.status, kToolBadInput);
  EXPECT_EQ(none.err, "tavelor-record: " + path + " holds no run\n");
}

} // namespace
} // namespace tavelor::testing
