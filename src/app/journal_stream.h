#pragma once
// Lines on the error stream as the journal takes them: when stderr is the journal's stream
// (JOURNAL_STREAM names its device and inode), each line begins with its priority, "<3>" an
// error, "<4>" a warning, "<6>" for information; elsewhere the line stands alone.
#include <string>
#include <string_view>

namespace tavelor {

enum class JournalPriority { kError = 3, kWarning = 4, kInfo = 6 };

// Whether `journalStream` ("DEV:INODE", as systemd sets it) names the file open as `fd`.
bool streamIsJournal(int fd, const char *journalStream);
// The line as it is written: the prefix when `journal`, the text with its line breaks as
// spaces (one notice, one line), and a final line break.
std::string journalLine(JournalPriority priority, std::string_view text, bool journal);

} // namespace tavelor
