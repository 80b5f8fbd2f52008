/*
 * Gathers failure lines under one mutex and words them for the record and the state file. A posted
 * line goes to the stream, if there is one, and onto a growing list that lines() copies out. The
 * wording functions take no lock and print nothing: their result still has to be posted.
 */
#include "station/station_notices.h"

#include <cstring>

namespace tavelor {

void StationNotices::post(const std::string &line) {
  // Held across the stream and the list, so that lines posted from two threads stand in the same
  // order in both.
  const std::lock_guard lock(mutex_);
  if (stream_) {
    std::fputs(line.c_str(), stream_);
    std::fputc('\n', stream_);
    std::fflush(stream_);
  }
  lines_.push_back(line);
}

void StationNotices::postQuietly(const std::string &line) {
  const std::lock_guard lock(mutex_);
  lines_.push_back(line);
}

std::vector<std::string> StationNotices::lines() const {
  const std::lock_guard lock(mutex_);
  return lines_;
}

std::string recordStatusLine(std::string_view program, const std::string &path,
                             const RecordStatus &status) {
  std::string line(program);
  // Any other kind takes the wording below, where 1 lost gives "1 event lost" and 0 gives "0
  // events lost".
  if (status.kind == RecordStatus::Kind::kFailed)
    return line + ": cannot write the record " + path + ": " + std::strerror(status.error) +
           "; the run goes on";
  return line + ": the record " + path + " is written again; " + std::to_string(status.lost) +
         (status.lost == 1 ? " event" : " events") + " lost";
}

std::string recordOpenFailureLine(std::string_view program, const OpenedRecord &opened) {
  return std::string(program) + ": cannot create the record " + opened.path + ": " +
         std::strerror(opened.error) + "; the run goes on unrecorded";
}

std::string stateSaveFailureLine(std::string_view program, const ConfigResult &result) {
  return std::string(program) + ": cannot save " + result.path + ": " + result.reason;
}

std::string stateLoadProblemLine(std::string_view program, const std::string &problem) {
  return std::string(program) + ": " + problem;
}

} // namespace tavelor
