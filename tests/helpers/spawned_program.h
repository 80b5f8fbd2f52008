#pragma once
// A program of the suite started as a user starts it, in a folder of its own, and waited on in
// its own time.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "helpers/exec_program.h"

namespace tavelor::testing {

// Starts `program` in `folder` with `env` only; its output goes to the file `out`.
inline pid_t spawnProgram(const std::string &program, const std::vector<std::string> &args,
                          const std::vector<std::string> &env, const std::string &folder,
                          const std::string &out) {
  const pid_t child = fork();
  if (child == 0) {
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (o < 0 || dup2(o, 1) < 0 || dup2(o, 2) < 0 || chdir(folder.c_str()) != 0)
      _exit(126);
    alarm(60); // a program left behind must not outlive the suite
    execProgram(program, args, env);
  }
  return child;
}

// Waits, within a generous limit, until `done` holds: a real program starts and writes in its
// own time.
template <typename F> bool waitUntil(F &&done) {
  for (int i = 0; i < 300; ++i) {
    if (done())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

} // namespace tavelor::testing
