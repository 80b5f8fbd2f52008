/*
 * Runs the configuration tool on the arguments after the program's name, with standard input read
 * from descriptor 0 through FdInputBuf.
 */
#include <iostream>
#include <string>
#include <vector>

#include "config_tool.h"
#include "fd_input.h"
#include "tool_output.h"

int main(int argc, char **argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  tavelor::FdInputBuf stdinBuf(0);
  std::istream in(&stdinBuf);
  return tavelor::runWithStdout("tavelor-config", std::cerr, [&](std::ostream &out) {
    return tavelor::runConfigTool(args, in, out, std::cerr);
  });
}
