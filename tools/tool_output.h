#pragma once
// The tools' main(): standard output through a buffer that keeps the system's reason, so that
// `tavelor-record summary FILE > /dev/full` says "No space left on device" and is no success.
#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include "config_tool.h"
#include "fd_output.h"

namespace tavelor {

inline int runWithStdout(const char *program, std::ostream &err,
                         const std::function<int(std::ostream &out)> &run) {
  FdOutputBuf buffer(1);
  std::ostream out(&buffer);
  const int status = run(out);
  out.flush();
  if (buffer.error() != 0) {
    err << program << ": cannot write standard output: " << std::strerror(buffer.error()) << '\n';
    return status == kToolOk ? kToolBadInput : status;
  }
  return status;
}

} // namespace tavelor
