#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "config_tool.h"
#include "fd_input.h"

int main(int argc, char **argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  tavelor::FdInputBuf stdinBuf(0);
  std::istream in(&stdinBuf);
  const int status = tavelor::runConfigTool(args, in, std::cout, std::cerr);
  errno = 0;
  std::cout.flush();
  // Output that could not be written (a full disk, a closed pipe) is no success.
  if (!std::cout) {
    const int error = errno != 0 ? errno : EIO;
    std::cerr << "tavelor-config: cannot write standard output: " << std::strerror(error) << '\n';
    return status == tavelor::kToolOk ? tavelor::kToolBadInput : status;
  }
  return status;
}
