/*
 * Finds the run records in a folder and opens one of them by name. Both entry points rest on one
 * name filter: listing keeps the regular files that pass it, and opening builds that list again
 * and looks for an exact match in it. Nothing is kept between calls, so each call sees the folder
 * as it is at that moment.
 */
#include "web/record_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace tavelor {

namespace {

// YYYYmmddTHHMMSSZ, then "-N" (N of 2 to 100) and ".jsonl", as the record writer names them.
bool isRecordName(std::string_view name) {
  constexpr std::string_view kSuffix = ".jsonl";
  if (name.size() < 16 + kSuffix.size() || name.substr(name.size() - kSuffix.size()) != kSuffix)
    return false;
  for (std::size_t i = 0; i < 15; ++i)
    if (i == 8 ? name[i] != 'T' : !std::isdigit(static_cast<unsigned char>(name[i])))
      return false;
  if (name[15] != 'Z')
    return false;
  const std::string_view rest = name.substr(16, name.size() - 16 - kSuffix.size());
  if (rest.empty())
    return true;
  // A dash and one to three digits, the first not 0: "-2" passes, "-02" and "-" do not.
  if (rest.size() < 2 || rest.size() > 4 || rest[0] != '-' || rest[1] == '0')
    return false;
  return std::all_of(rest.begin() + 1, rest.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// Needs a name that isRecordName accepted: the offsets are fixed, and substr throws when one lies
// past the end.
std::string startOf(std::string_view n) {
  return std::string(n.substr(0, 4)) + "-" + std::string(n.substr(4, 2)) + "-" +
         std::string(n.substr(6, 2)) + "T" + std::string(n.substr(9, 2)) + ":" +
         std::string(n.substr(11, 2)) + ":" + std::string(n.substr(13, 2)) + "Z";
}

} // namespace

std::vector<RecordFile> listRecordFiles(const std::string &dir) {
  std::vector<RecordFile> files;
  std::unique_ptr<DIR, int (*)(DIR *)> d(::opendir(dir.c_str()), ::closedir);
  if (!d)
    return files;
  // The descriptor belongs to the DIR and is closed with it.
  const int dirFd = ::dirfd(d.get());
  while (const dirent *entry = ::readdir(d.get())) {
    const std::string_view name = entry->d_name;
    struct stat st {};
    if (!isRecordName(name) || ::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode))
      continue;
    files.push_back({std::string(name), static_cast<std::uint64_t>(st.st_size), startOf(name)});
  }
  // The names sort by their start, and a second record of one second after the first.
  std::sort(files.begin(), files.end(), [](const RecordFile &a, const RecordFile &b) {
    const std::string_view sa = std::string_view(a.name).substr(0, 16),
                           sb = std::string_view(b.name).substr(0, 16);
    if (sa != sb)
      return sa > sb;
    // Within one second the longer name is the later one: "-10" comes before "-2", and the name
    // without a number comes last.
    return a.name.size() != b.name.size() ? a.name.size() > b.name.size() : a.name > b.name;
  });
  return files;
}

int openListedRecord(const std::string &dir, std::string_view name) {
  const std::vector<RecordFile> files = listRecordFiles(dir);
  if (std::none_of(files.begin(), files.end(), [&](const RecordFile &f) { return f.name == name; }))
    return -1;
  // The entry may have changed since it was listed: O_NOFOLLOW refuses a link, O_NONBLOCK keeps a
  // FIFO from blocking the open, and the type is tested again on the descriptor. The caller closes
  // what it gets.
  const int fd = ::open((dir + "/" + std::string(name)).c_str(),
                        O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  struct stat st {};
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

} // namespace tavelor
