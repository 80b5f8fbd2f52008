#include <iostream>
#include <string>
#include <vector>

#include "config_tool.h"
#include "record_tool.h"

int main(int argc, char **argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int status = tavelor::runRecordTool(args, std::cout, std::cerr);
  std::cout.flush();
  // Output that could not be written (a full disk, a closed pipe) is no success.
  if (!std::cout)
    return status == tavelor::kToolOk ? tavelor::kToolBadInput : status;
  return status;
}
