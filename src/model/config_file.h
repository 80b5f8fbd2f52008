#pragma once
// The configuration file "korvent.ini" in the start-up directory: one ConfigImage, 6326
// bytes, no header.  Both operations return an error number, 0 for success:
//   2 file not found, 3 path not found, 4 too many open files, 5 access denied,
//   100 fewer than 6326 bytes in the file, 101 fewer than 6326 bytes written (disk full),
//   29 write fault, 30 read fault (I/O errors), 199 any other system failure.
#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/types.h>

#include "model/file_ops.h"
#include "model/records.h"

namespace tavelor {

inline constexpr const char *kConfigFileName = "korvent.ini";

// The full current directory of the process (never cut).
std::string captureStartupDirectory();
// startupDirectory + "/" + "korvent.ini" ("/korvent.ini" at the root).
std::string configPath(const std::string &startupDirectory);

struct LoadOutcome {
  ConfigResult result;
  bool found = false; // false: no file of that name (a directory counts as none), defaults built
};

// Looks for the file, reads it when found (read-only), and fills the records: the table,
// savedSettings, workingMethod (the current slot) and liveSettings; portAddress takes the
// stored port.  Without a file the defaults are built and portAddress is left alone.
// Indexes beyond the table are brought into range in memory (lastIndex at most 9,
// currentIndex at most lastIndex) so that no slot outside the table is ever used.  On an
// error (found, but not read in full) the records and portAddress are left as they were.
LoadOutcome loadConfig(const std::string &startupDirectory, ControllerRecords &records,
                       std::uint16_t &portAddress);

// Stores workingMethod into the current slot and liveSettings into savedSettings, then writes
// the image to the file the name reaches (its symbolic links followed as save_target.h says)
// atomically: a temporary file beside that file is written, given the old file's owner,
// group and permission bits (a first file gets 0666 less the umask), synced and renamed over
// it, and its directory is synced.  A directory, a device, a FIFO or a socket of that name, a
// link that is not followed, or a file without any write permission bit, is refused with 5
// and left alone.  On any failure before the rename the old file stays as it was and no
// temporary file is left; a failed sync of the directory after the rename is reported with
// the new file already in place.  Where the folder refuses the temporary file, or the saver
// may not give it the old owner, the existing file is emptied and written in place instead,
// which is not crash-safe.
ConfigResult saveConfig(const std::string &startupDirectory, ControllerRecords &records,
                        const FileOps &ops = systemFileOps());

} // namespace tavelor
