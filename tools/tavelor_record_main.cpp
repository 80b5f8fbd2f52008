/*
 * Passes the arguments after the program's name to runRecordTool and exits with the status
 * runWithStdout returns.
 */
#include <iostream>
#include <string>
#include <vector>

#include "record_tool.h"
#include "tool_output.h"

int main(int argc, char **argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return tavelor::runWithStdout("tavelor-record", std::cerr, [&](std::ostream &out) {
    return tavelor::runRecordTool(args, out, std::cerr);
  });
}
