#pragma once
// The file that a save of a configuration name writes: the name itself, or the file its
// symbolic links lead to, checked before anything is written.
#include <string>

#include <sys/stat.h>

#include "model/file_ops.h"

namespace tavelor {

// Said for a device, a FIFO or a socket of that name, which a save never replaces.
inline constexpr const char *kNotARegularFile = "not a regular file";

struct SaveTarget {
  ConfigResult refusal; // error != 0: refused, nothing may be written
  std::string path;     // the file to write; never a symbolic link
  bool exists = false;
  struct stat status {}; // of the existing file
};

// Follows the links of `name` the way the kernel's protected-symlinks rule allows: a link is
// followed only when the saving user (the effective user) or the owner of the folder that
// holds it owns it; any other link is refused with 5, so that someone who may write the folder
// cannot aim a save at another file.  A link's relative target is taken from the link's
// folder.  Then, as a create would meet them: a directory and a file without any write
// permission bit or not writable by the saver are refused with 5, and so is a device, a FIFO or
// a socket, with the reason kNotARegularFile.  A link that leads nowhere names a file to create.
// The refusal names `name`; its error numbers are those of config_file.h.
SaveTarget resolveSaveTarget(const std::string &name);

} // namespace tavelor
