#pragma once
// A file the tools read is a regular file: a FIFO would block for ever, a device such as
// /dev/zero would be read until memory runs out, and a folder reads as nothing.
#include <string>

namespace tavelor {

struct RegularInput {
  int fd = -1; // open for reading, blocking; the caller closes it
  std::string
      error; // why not, when fd is -1: "No such file or directory", "not a regular file (a FIFO)"
};

// Opens `path` without waiting on it, then keeps it only when it is a regular file.
RegularInput openRegularFile(const std::string &path);

} // namespace tavelor
