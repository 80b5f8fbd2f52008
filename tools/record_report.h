#pragma once
// The run report: an HTML file a browser shows and prints, one page for each run, with the
// station, the program and the card, who started and stopped the run and when, the method as
// it was at Run, the cycles and the volume as the summary counts them, every event of the run
// that is not one of the cycle's own steps, the late steps and the plot.  It needs nothing
// from elsewhere: no script, no download, the plot drawn in it.
#include <string>
#include <vector>

#include "record_runs.h"

namespace tavelor {

// What the check of the record's chain and seals found, stated on every page.
struct ReportVerification {
  std::string text = "not checked";
  bool ok = false;
  bool checked = false;
};

struct ReportContext {
  std::string file;          // the record's name, as given
  long long damaged = 0;     // lines left out
  std::size_t totalRuns = 0; // in the record, of which the report may show one
  ReportVerification verification;
};

std::string runReport(const std::vector<RecordedRun> &runs, const ReportContext &context);

} // namespace tavelor
