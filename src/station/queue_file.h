#pragma once
// tavelor-queue.json beside korvent.ini: the run queue, kept between starts.
//   {"state": "running", "current": 1,
//    "entries": [{"method": "Rinse", "cycles": 3},
//                {"method": "Sample", "minutes": 240, "start_at": "2027-03-28T06:00",
//                 "then": "stop"}]}
// An entry's end is "cycles", "minutes" or "until_stopped": true; "then" is "next" (the
// default) or "stop".  Keys this program does not know are kept and written back after its
// own.  A file that cannot be read as a queue is damaged: the queue starts empty and the
// file is kept as tavelor-queue.json.damaged before the first save replaces it.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "model/config_file.h"
#include "model/file_ops.h"
#include "station/kept_file.h"
#include "station/run_queue.h"

namespace tavelor {

inline constexpr const char *kQueueFileName = "tavelor-queue.json";

std::string queueFilePath(const std::string &folder);

// An entry as JSON (the file's, the requests'); the method's name is UTF-8 there.  Nothing,
// and why in `why`, for one that is not an entry; its method and start time are not checked.
std::optional<QueueEntry> queueEntryOfJson(const nlohmann::json &json, std::string &why);
nlohmann::ordered_json queueEntryJson(const QueueEntry &entry);
// One line of an entry as the queue window and tavelor-ctl list it (UTF-8): "2. Standard,
// 4 min, at 2027-03-28T06:00, then stop".
std::string queueEntryLine(std::size_t index, const QueueEntry &entry);

// The file's text, ending in a line feed.
std::string queueFileText(const QueueContents &contents);
std::optional<QueueContents> parseQueueFile(std::string_view text, std::string &why);

struct QueueLoad {
  QueueContents contents;
  std::string problem; // empty when read whole or missing; else one line
  std::optional<DamagedState> damaged;
};
QueueLoad loadQueueFile(const std::string &folder);

// Saves crash-safe, keeping a damaged file first; a failure is told once until a save works.
class QueueFileSaver {
public:
  QueueFileSaver(std::string folder, std::optional<DamagedState> damaged,
                 const FileOps &ops = systemFileOps())
      : folder_(std::move(folder)), damaged_(std::move(damaged)), ops_(ops) {}
  // The failure to tell, when this save failed and the last did not.
  std::optional<ConfigResult> save(const QueueContents &contents);

private:
  std::string folder_;
  std::optional<DamagedState> damaged_;
  const FileOps &ops_;
  bool failing_ = false;
};

} // namespace tavelor
