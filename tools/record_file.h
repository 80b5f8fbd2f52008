#pragma once
// A run record file read event by event, for every command of tavelor-record.
#include <functional>
#include <iosfwd>
#include <string>

#include "record_lines.h"

namespace tavelor {

// Reads the regular file `path` through `onEvent` (`onOpened` first, once it is open), its damaged
// lines told on `err` as readRecordEvents tells them.  Returns kToolOk when the file was read to
// its end (damaged lines or not, as `counts` gives them), else kToolBadInput after one line on
// `err`:
//   tavelor-record: cannot read FILE: REASON
// One line on `err`, "tavelor-record: cannot read FILE: REASON"; returns kToolBadInput.
int cannotRead(std::ostream &err, const std::string &path, const std::string &why);
// Reads a small regular file whole (a key); false with `why` when it cannot.
bool readSmallFile(const std::string &path, std::string &text, std::string &why);

int readRecordFile(const std::string &path, std::ostream &err, const RecordEventSink &onEvent,
                   RecordReadCounts &counts, const std::function<void()> &onOpened = {});

} // namespace tavelor
