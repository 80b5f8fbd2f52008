/*
 * Starts the alarm program with posix_spawnp and follows each start as an entry in children_ until
 * poll reaps it. raised checks the spacing, builds the environment and spawns; poll has to be
 * called repeatedly, since nothing else collects ended programs or applies the limit. Both report
 * trouble through failed, which shares one failing_ flag across all alarm kinds.
 */
#include "station/alarm_command.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace tavelor {

namespace {

// The environment the program gets: ours, with the alarm's variables in place of any of
// the same name.
std::vector<std::string>
environmentFor(const std::vector<std::pair<std::string, std::string>> &alarm) {
  std::vector<std::string> list;
  for (char **entry = environ; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    bool replaced = false;
    // The character after the name must be '=', so for TAVELOR_TEXT the entry "TAVELOR_TEXT=a" is
    // replaced but "TAVELOR_TEXTS=a" is kept.
    for (const auto &[name, value] : alarm)
      replaced = replaced || (text.size() > name.size() && text.substr(0, name.size()) == name &&
                              text[name.size()] == '=');
    if (!replaced)
      list.emplace_back(text);
  }
  for (const auto &[name, value] : alarm)
    list.push_back(name + "=" + value);
  return list;
}

} // namespace

AlarmCommand::AlarmCommand(AlarmCommandOptions options) : options_(std::move(options)) {}

bool AlarmCommand::raised(AlarmKind kind, std::string_view text, std::string_view stamp) {
  const auto now = options_.now();
  std::optional<std::chrono::steady_clock::time_point> &last = lastStart_[alarmIndex(kind)];
  // With a spacing of 60 s, a start at 0 s refuses a raise at 59 s and allows one at 60 s. The
  // time is noted before the spawn, so a failed start uses up the spacing too.
  if (last && now - *last < options_.spacing)
    return false;
  last = now;

  std::vector<std::pair<std::string, std::string>> variables = options_.environment;
  variables.emplace_back("TAVELOR_ALARM", alarmName(kind));
  variables.emplace_back("TAVELOR_TEXT", text);
  variables.emplace_back("TAVELOR_ACTION", "raised");
  variables.emplace_back("TAVELOR_TIME", stamp);
  std::vector<std::string> environment = environmentFor(variables);
  // These pointers lead into the strings of environment, which must stay alive and unchanged until
  // the spawn returns. The list must end in a null pointer.
  std::vector<char *> envp;
  envp.reserve(environment.size() + 1);
  for (std::string &entry : environment)
    envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = options_.program;
  char *argv[] = {program.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A group of its own, so that the limit ends whatever it started too; the signals the
  // program blocks or ignores are its own, not the alarm program's.
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int signal : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD})
    sigaddset(&defaults, signal);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // The group, mask and default signals set above take effect only with their flags given here.
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  // The error comes back as the return value, not in errno. A program name without a slash is
  // searched for in PATH.
  const int error = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv, envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    failed("cannot be started: " + std::string(std::strerror(error)));
    return false;
  }
  children_.push_back(Child{pid, kind, now});
  return true;
}

void AlarmCommand::poll() {
  const auto now = options_.now();
  for (auto child = children_.begin(); child != children_.end();) {
    int status = 0;
    // WNOHANG returns 0 while the program still runs, which leads on to the limit check. ECHILD
    // means there is no such child left to wait for: its status is unknown, so the entry is
    // dropped without a failure unless it was killed.
    const pid_t ended = ::waitpid(child->pid, &status, WNOHANG);
    if (ended == child->pid || (ended < 0 && errno == ECHILD)) {
      // killed is tested first, or an overrun would be told as an end by signal 9.
      const std::string alarm = " (alarm " + std::string(alarmName(child->kind)) + ")";
      if (child->killed)
        failed("did not end within " + std::to_string(options_.limit.count() / 1000) +
               " s and was killed" + alarm);
      else if (ended == child->pid && WIFEXITED(status) && WEXITSTATUS(status) != 0)
        failed("ended with status " + std::to_string(WEXITSTATUS(status)) + alarm);
      else if (ended == child->pid && WIFSIGNALED(status))
        failed("ended by signal " + std::to_string(WTERMSIG(status)) + alarm);
      else
        failing_ = false;
      child = children_.erase(child);
      continue;
    }
    if (!child->killed && now - child->started >= options_.limit) {
      // The whole group: a script's own children must not outlive its limit.
      ::kill(-child->pid, SIGKILL);
      // The entry stays until a later poll reaps it; the flag keeps it from being killed again
      // meanwhile.
      child->killed = true;
    }
    ++child;
  }
}

void AlarmCommand::failed(const std::string &what) {
  // Silent until a program ends well and poll resets the flag; a successful start alone does not.
  if (failing_)
    return;
  failing_ = true;
  if (options_.report)
    options_.report(options_.programName + ": the alarm program " + options_.program + " " + what);
}

} // namespace tavelor
