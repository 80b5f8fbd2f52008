#pragma once
// In a forked child: runs `program` with `args` and nothing in its environment but `env`.
// Returns only when the program cannot be run, with exit code 127.
#include <unistd.h>

#include <string>
#include <vector>

namespace tavelor::testing {

[[noreturn]] inline void execProgram(const std::string &program,
                                     const std::vector<std::string> &args,
                                     const std::vector<std::string> &env) {
  std::vector<char *> argv{const_cast<char *>(program.c_str())};
  argv.reserve(args.size() + 2);
  for (const std::string &a : args)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char *> envp;
  envp.reserve(env.size() + 1);
  for (const std::string &v : env)
    envp.push_back(const_cast<char *>(v.c_str()));
  envp.push_back(nullptr);
  execve(program.c_str(), argv.data(), envp.data());
  _exit(127);
}

} // namespace tavelor::testing
