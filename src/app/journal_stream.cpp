/*
 * Compares a descriptor's device and inode with the pair given as text, and builds one-line
 * messages whose priority prefix depends on the caller's flag.
 */
#include "app/journal_stream.h"

#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>

namespace tavelor {

bool streamIsJournal(int fd, const char *journalStream) {
  if (!journalStream)
    return false;
  std::uintmax_t device = 0;
  std::uintmax_t inode = 0;
  int used = 0;
  // "%n" stores how many characters were read and is not counted in the result, so "8:1311x" still
  // gives 2 and is refused at the "x".
  if (std::sscanf(journalStream, "%" SCNuMAX ":%" SCNuMAX "%n", &device, &inode, &used) != 2 ||
      journalStream[used] != '\0')
    return false;
  struct stat st {};
  if (fstat(fd, &st) != 0)
    return false;
  return static_cast<std::uintmax_t>(st.st_dev) == device &&
         static_cast<std::uintmax_t>(st.st_ino) == inode;
}

std::string journalLine(JournalPriority priority, std::string_view text, bool journal) {
  std::string line;
  if (journal)
    line = "<" + std::to_string(static_cast<int>(priority)) + ">";
  for (char c : text)
    line += (c == '\n' || c == '\r') ? ' ' : c;
  line += '\n';
  return line;
}

} // namespace tavelor
