// The built programs as a user starts them from a terminal: help and version with no display
// at all, one line and exit 1 when no display can be reached, exit 2 for wrong use only, and
// output that cannot be written is no success.
#include <gtest/gtest.h>

#include <grp.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "helpers/exec_program.h"
#include "helpers/temp_dir.h"
#include "model/seal_key.h"

namespace tavelor {
namespace {

struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

std::string readAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs `program` with `args` and nothing in its environment but `env`; stdout goes to
// `stdoutPath` when one is given.
Ran run(const std::string &program, const std::vector<std::string> &args,
        const std::vector<std::string> &env = {}, const std::string &stdoutPath = {}) {
  testing::TempDir dir;
  const std::string out = stdoutPath.empty() ? dir.file("out") : stdoutPath;
  const std::string err = dir.file("err");
  const pid_t child = fork();
  if (child == 0) {
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || chdir(dir.path().c_str()) != 0)
      _exit(126);
    alarm(30); // a program that opened a window after all must not hang the suite
    testing::execProgram(program, args, env);
  }
  Ran ran;
  int status = 0;
  if (child > 0 && waitpid(child, &status, 0) == child)
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (stdoutPath.empty())
    ran.out = readAll(out);
  ran.err = readAll(err);
  return ran;
}

std::vector<std::string> windowPrograms() {
  std::vector<std::string> programs{TAVELOR_SIM_PROGRAM};
  if (std::string(TAVELOR_REAL_PROGRAM) != "")
    programs.emplace_back(TAVELOR_REAL_PROGRAM);
  return programs;
}

std::string nameOf(const std::string &path) { return path.substr(path.rfind('/') + 1); }

// An X display number no server listens on.
std::string absentDisplay() {
  for (int n = 150;; ++n) {
    struct stat st {};
    if (stat(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), &st) != 0)
      return ":" + std::to_string(n);
  }
}

TEST(Programs, HelpAndVersionNeedNoDisplay) {
  std::vector<std::string> programs = windowPrograms();
  programs.emplace_back(TAVELOR_CONFIG_PROGRAM);
  programs.emplace_back(TAVELOR_RECORD_PROGRAM);
  for (const std::string &program : programs) {
    const std::string name = nameOf(program);
    for (const char *help : {"--help", "-h"}) {
      const Ran ran = run(program, {help});
      EXPECT_EQ(ran.status, 0) << name << ran.err;
      EXPECT_EQ(ran.out.rfind("Usage: " + name, 0), 0u) << ran.out;
      std::istringstream lines(ran.out);
      for (std::string line; std::getline(lines, line);)
        EXPECT_LE(line.size(), 80u) << name << ": wider than a terminal: " << line;
      EXPECT_EQ(ran.err, "") << name;
    }
    const Ran version = run(program, {"--version"});
    EXPECT_EQ(version.status, 0) << name;
    EXPECT_EQ(version.out, name + " " TAVELOR_VERSION "\n");
    // A help that cannot be written is no success.
    const Ran full = run(program, {"--version"}, {}, "/dev/full");
    EXPECT_EQ(full.status, 1) << name;
    EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;
  }
}

TEST(Programs, WithoutADisplayOneLineAndExitOne) {
  const std::string display = absentDisplay();
  for (const std::string &program : windowPrograms()) {
    const std::string name = nameOf(program);
    const Ran none = run(program, {});
    EXPECT_EQ(none.status, 1) << name;
    EXPECT_EQ(none.err, name + ": a graphical display is needed, and neither DISPLAY nor "
                               "WAYLAND_DISPLAY is set\n");
    const Ran refused = run(program, {}, {"DISPLAY=" + display, "XDG_RUNTIME_DIR=/tmp"});
    EXPECT_EQ(refused.status, 1) << name;
    EXPECT_EQ(refused.err, name + ": a graphical display is needed, and the display \"" + display +
                               "\" refused the connection\n");
  }
}

TEST(Programs, WrongUseIsExitTwoWithAPointerToTheHelp) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {TAVELOR_SIM_PROGRAM, {"--trace="}},      {TAVELOR_SIM_PROGRAM, {"--speed", "fast"}},
      {TAVELOR_SIM_PROGRAM, {"korvent.ini"}},   {TAVELOR_REAL_PROGRAM, {"--trace="}},
      {TAVELOR_REAL_PROGRAM, {"--speed", "5"}}, // the simulated card's option
  };
  for (const auto &[program, args] : cases) {
    if (program.empty())
      continue;
    const Ran ran = run(program, args);
    EXPECT_EQ(ran.status, 2) << ::testing::PrintToString(args);
    EXPECT_NE(ran.err.find("\nTry \"" + nameOf(program) + " --help\".\n"), std::string::npos)
        << ran.err;
  }
}

// Checked before the display is even looked for: a right program would end with exit 1 here.
TEST(Programs, SocketOptionsThatCannotWorkAreExitTwoWithOneLine) {
  const group *own = ::getgrgid(::getegid());
  ASSERT_TRUE(own);
  const std::string groupName = own->gr_name;
  testing::TempDir dir;
  const std::string missing = dir.file("missing");
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--socket-group", groupName}, "--socket-group needs --socket PATH"},
      {{"--socket", missing + "/control.sock", "--socket-group", groupName},
       "--socket " + missing + "/control.sock: its folder " + missing +
           ": No such file or directory"},
      {{"--socket", dir.file("control.sock"), "--socket-group", "no-such-group-here"},
       "--socket-group no-such-group-here: no such group"},
  };
  for (const std::string &program : windowPrograms()) {
    const std::string name = nameOf(program);
    for (const auto &[args, line] : cases) {
      const Ran ran = run(program, args);
      EXPECT_EQ(ran.status, 2) << name << " " << ::testing::PrintToString(args);
      EXPECT_EQ(ran.err, name + ": " + line + "\n");
    }
    // Right options pass on to the display, which is missing here.
    EXPECT_EQ(
        run(program, {"--socket", dir.file("control.sock"), "--socket-group", groupName}).status,
        1);
  }
}

// A key asked for and not usable ends every program at its start: running without the seals
// would pass for sealing.
TEST(Programs, ARecordKeyThatCannotBeUsedIsExitTwoWithOneLine) {
  testing::TempDir dir;
  const std::string key = dir.file("key.pem"), pub = dir.file("key.pub.pem");
  ASSERT_EQ(generateSealKeys(key, pub), std::nullopt);
  const std::string open = dir.file("open.pem");
  std::filesystem::copy_file(key, open);
  ::chmod(open.c_str(), 0644);
  const std::string notPrivate = dir.file("public.pem");
  std::filesystem::copy_file(pub, notPrivate);
  ::chmod(notPrivate.c_str(), 0600);
  const std::pair<std::string, std::string> cases[] = {
      {open, "is open to others (mode 0644); it must be 0600 or stricter"},
      {notPrivate, "holds no unencrypted Ed25519 private key in PEM"},
      {dir.file("missing.pem"), "cannot be read: No such file or directory"},
  };
  std::vector<std::string> programs = windowPrograms();
  programs.emplace_back(TAVELORD_PROGRAM);
  for (const std::string &program : programs) {
    const std::string name = nameOf(program);
    for (const auto &[file, why] : cases) {
      std::vector<std::string> args{"--record-key", file};
      if (name == "tavelord")
        args.insert(args.begin(), {"--card", "sim"});
      const Ran ran = run(program, args, {"DISPLAY=" + absentDisplay()});
      EXPECT_EQ(ran.status, 2) << name << " " << file;
      EXPECT_EQ(ran.err, name + ": the record key " + file + " " + why + "\n");
    }
  }
  // A key that can be used passes on to the display, which is missing here.
  for (const std::string &program : windowPrograms())
    EXPECT_EQ(run(program, {"--record-key", key}, {"DISPLAY=" + absentDisplay()}).status, 1);
}

TEST(Programs, OutputToAFullDiskIsToldWithTheReason) {
  testing::TempDir dir;
  std::ofstream(dir.file("r.jsonl"))
      << R"({"t":"2026-12-23T18:31:20.000Z","ms":1.5,"event":"exit"})"
      << "\n";
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {TAVELOR_CONFIG_PROGRAM, {"export", TAVELOR_CORPUS_FILE}},
      {TAVELOR_RECORD_PROGRAM, {"summary", dir.file("r.jsonl")}},
      {TAVELOR_RECORD_PROGRAM, {"csv", dir.file("r.jsonl")}},
  };
  for (const auto &[program, args] : cases) {
    const Ran ran = run(program, args, {}, "/dev/full");
    EXPECT_EQ(ran.status, 1) << ::testing::PrintToString(args);
    EXPECT_EQ(ran.err,
              nameOf(program) + ": cannot write standard output: No space left on device\n");
  }
}

} // namespace
} // namespace tavelor
