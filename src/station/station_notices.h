#pragma once
// The failures of the record and the state file, as the operator is told of them: one line
// on the error stream and the same line in the station window, never a message box.  Posted
// from any thread (the record's writer, the state saver); read by the window's snapshot.
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "model/config_file.h"
#include "station/run_record.h"

namespace tavelor {

class StationNotices {
public:
  // `stream` receives each line as it is posted; null: none.
  explicit StationNotices(std::FILE *stream = stderr) : stream_(stream) {}

  void post(const std::string &line);
  // For the window only: the line has been told on the error stream already.
  void postQuietly(const std::string &line);
  std::vector<std::string> lines() const;

private:
  std::FILE *stream_;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// "tavelor-sim: cannot write the record PATH: REASON; the run goes on" and
// "tavelor-sim: the record PATH is written again; N events lost".
std::string recordStatusLine(std::string_view program, const std::string &path,
                             const RecordStatus &status);
// "tavelor-sim: cannot create the record PATH: REASON; the run goes on unrecorded".
std::string recordOpenFailureLine(std::string_view program, const OpenedRecord &opened);
// "tavelor-sim: cannot save PATH: REASON".
std::string stateSaveFailureLine(std::string_view program, const ConfigResult &result);
// "tavelor-sim: " and the load's problem.
std::string stateLoadProblemLine(std::string_view program, const std::string &problem);

} // namespace tavelor
