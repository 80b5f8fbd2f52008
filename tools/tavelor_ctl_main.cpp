// tavelor-ctl: drives a running Tavelor program of this folder (or another) from a shell.
#include <iostream>
#include <string>
#include <vector>

#include "ctl_command.h"

int main(int argc, char **argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return tavelor::runCtl(args, std::cout, std::cerr);
}
