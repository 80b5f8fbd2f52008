// tavelor-sim as a lab's script drives it: started in a folder of its own, driven through
// tavelor-ctl, it records the context of its start, the state file's defaults, and each of the
// station's operations, and keeps them in the state file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "helpers/spawned_program.h"
#include "helpers/temp_dir.h"

#ifdef TAVELOR_CTL_PROGRAM

namespace tavelor {
namespace {

using nlohmann::json;

// Starts the simulated program as a child process and sends it requests by running tavelor-ctl,
// then judges the result by exit codes and by the files left in the lab folder. Events are read
// back as JSON lines from the records folder, and the lasting state from tavelor-state.json. The
// program needs time to start, so each test first polls `status` until it succeeds. Files may be
// written after tavelor-ctl has returned, so they are polled too before their contents are
// compared.
std::string readAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The caller owns the returned process and has to wait for it: ctl() does so at once, TearDown for
// the long-running program.
pid_t spawn(const std::string &program, const std::vector<std::string> &args,
            const std::vector<std::string> &env, const std::string &folder,
            const std::string &out) {
  return testing::spawnProgram(program, args, env, folder, out);
}

// GoogleTest builds a new fixture for each test, so each one has its own folders and its own
// running program, and starts without a state file.
class StationSession : public ::testing::Test {
protected:
  void SetUp() override {
    // The runtime folder is private to its user, as XDG_RUNTIME_DIR is required to be.
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    env = {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtime, "HOME=" + dir.path(),
           "PATH=/usr/bin:/bin"};
    // The factor given here comes back in the start event, both as time_factor and in the
    // arguments.
    program = spawn(TAVELOR_SIM_PROGRAM, {"--speed", "10"}, env, folder, dir.file("sim.out"));
    ASSERT_GT(program, 0);
  }
  void TearDown() override {
    // The guard matters when SetUp failed: kill with -1 would signal every process this user may
    // signal.
    if (program > 0) {
      kill(program, SIGTERM);
      // Waiting, not just signalling, makes sure the program has gone before the fixture's folders
      // are destroyed.
      waitpid(program, nullptr, 0);
    }
  }
  // tavelor-ctl's exit code; its output in `out`.
  int ctl(const std::vector<std::string> &args, std::string *out = nullptr) {
    std::vector<std::string> all{"--folder", folder};
    all.insert(all.end(), args.begin(), args.end());
    const pid_t child = spawn(TAVELOR_CTL_PROGRAM, all, env, folder, dir.file("ctl.out"));
    int status = 0;
    // -1 stands for a child that did not start or was ended by a signal, so it cannot be taken for
    // the exit codes 0 and 1 the tests expect.
    if (child <= 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
      return -1;
    if (out)
      *out = readAll(dir.file("ctl.out"));
    return WEXITSTATUS(status);
  }
  template <typename F> bool waitFor(F &&done) { return testing::waitUntil(done); }
  // Reads everything from disk again on each call, so it can be polled while the program is still
  // writing.
  std::vector<json> recordEvents() {
    std::vector<json> events;
    std::error_code error;
    // With the error code given, a records folder that does not exist yet yields no entries
    // instead of an exception.
    for (const auto &entry : std::filesystem::directory_iterator(folder + "/records", error)) {
      std::ifstream in(entry.path());
      for (std::string line; std::getline(in, line);)
        events.push_back(json::parse(line, nullptr, false));
    }
    return events;
  }
  bool recorded(const std::string &kind) {
    // The is_object test comes first because value() throws on a discarded entry.
    for (const json &e : recordEvents())
      if (e.is_object() && e.value("event", "") == kind)
        return true;
    return false;
  }

  // Has to stay above `runtime` and `folder`, whose initialisers call it: members are initialised
  // in the order of their declaration.
  testing::TempDir dir{"tavelor-session"};
  std::string runtime = dir.file("run");
  std::string folder = dir.file("lab");
  std::vector<std::string> env;
  pid_t program = -1;
};

TEST_F(StationSession, TheStationsRequestsAndTheStartsContextAreInTheRecordAndTheStateFile) {
  ASSERT_TRUE(waitFor([&] { return ctl({"status"}) == 0; })) << readAll(dir.file("sim.out"));
  EXPECT_EQ(ctl({"position", "1", "4"}), 0);
  std::string refused;
  // One past the ten positions. The refusal must also leave no event, which the count of exactly
  // three changes below confirms.
  EXPECT_EQ(ctl({"position", "1", "11"}, &refused), 1);
  EXPECT_NE(refused.find("position must be 1 to 10"), std::string::npos) << refused;
  EXPECT_EQ(ctl({"positions", "2", "6"}), 0);
  EXPECT_EQ(ctl({"reset-total"}), 0);
  std::string status;
  ASSERT_EQ(ctl({"--json", "status"}, &status), 0);
  const json s = json::parse(status);
  EXPECT_TRUE(s.contains("cycle_minutes") && s.contains("run_minutes")) << status;
  EXPECT_EQ(s["card"]["address_hex"], "$23A");
  // The reset was the last request, so once it is in the record the earlier ones are expected
  // there too.
  ASSERT_TRUE(waitFor([&] { return recorded("volume_reset"); }));

  std::vector<json> events = recordEvents();
  ASSERT_GE(events.size(), 2u);
  const json &start = events[0];
  EXPECT_EQ(start["event"], "start");
  EXPECT_EQ(start["time_factor"], 10);
  EXPECT_EQ(start["arguments"], json::array({"--speed", "10"}));
  // The record holds the path with symbolic links resolved, so the expected one is resolved as
  // well.
  EXPECT_EQ(start["folder"], std::filesystem::canonical(folder).string());
  EXPECT_FALSE(start.value("user", "").empty());
  EXPECT_EQ(start["mode"], "voltage");
  // The time, ms and prev fields are copied from the event itself, as they differ from run to run.
  // Comparing whole objects still fixes the event and its reason, and fails on any extra field.
  EXPECT_EQ(events[1], (json{{"t", events[1]["t"]},
                             {"ms", events[1]["ms"]},
                             {"event", "state_reset"},
                             {"reason", "missing"},
                             {"prev", events[1]["prev"]}}));
  std::vector<json> changes;
  for (const json &e : events)
    if (e["event"] == "position_set" || e["event"] == "positions" || e["event"] == "volume_reset")
      changes.push_back(e);
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0]["old"], 1);
  EXPECT_EQ(changes[0]["new"], 4);
  EXPECT_EQ(changes[1]["new"], 6);
  EXPECT_EQ(changes[2]["new_ml"], 0);
  ASSERT_TRUE(waitFor([&] {
    return readAll(folder + "/tavelor-state.json").find("\"positions\": 6") != std::string::npos;
  })) << readAll(folder + "/tavelor-state.json");
  // Valve 1 keeps its ten positions and stands at 4; only valve 2 was given six.
  EXPECT_NE(readAll(folder + "/tavelor-state.json").find("{\"positions\": 10, \"position\": 4}"),
            std::string::npos);
}

// Turning by hand and typing a speed change the DAC: each write is a speed event with its
// source, and what was pumped by hand is in the record as the state file counts it.
TEST_F(StationSession, HandPumpingAndTypedSpeedsAreRecordedAsTheStateFileCountsThem) {
  ASSERT_TRUE(waitFor([&] { return ctl({"status"}) == 0; })) << readAll(dir.file("sim.out"));
  ASSERT_EQ(ctl({"fast"}), 0);              // from stopped: turning by hand at full output
  // Full output is 4095 counts at 5 V, so 4 gives 4 × 4095 / 5 = 3276.
  ASSERT_EQ(ctl({"set", "speed", "4"}), 0); // 3276 counts
  ASSERT_EQ(ctl({"stop"}), 0);
  // The hand-pumped volume is carried by a rotation event, so the sums below wait until one has
  // been written.
  ASSERT_TRUE(waitFor([&] {
    for (const json &e : recordEvents())
      if (e.value("event", "") == "rotation" && e.contains("hand_ml"))
        return true;
    return false;
  }));
  std::vector<std::string> sources;
  double handMl = 0;
  for (const json &e : recordEvents()) {
    // Speed events from the set-up are left out, which leaves the writes caused by the two
    // requests, in order.
    if (e.value("event", "") == "speed" && e.value("source", "") != "setup")
      sources.push_back(e.value("source", "") + " " + std::to_string(e.value("dac", 0)));
    handMl += e.value("hand_ml", 0.0);
  }
  EXPECT_EQ(sources, (std::vector<std::string>{"fast 4095", "typed 3276"}));
  // Without this, a state file at 0 would agree with a record in which nothing was pumped.
  EXPECT_GT(handMl, 0);
  ASSERT_TRUE(waitFor([&] {
    // A file caught half written parses to a discarded value, and a missing volume reads as -1;
    // both fail the test and are polled again.
    const json state = json::parse(readAll(folder + "/tavelor-state.json"), nullptr, false);
    return state.is_object() && std::abs(state.value("volume_ml", -1.0) - handMl) < 1e-4;
  })) << readAll(folder + "/tavelor-state.json")
      << " against " << handMl;
}

} // namespace
} // namespace tavelor

#endif
