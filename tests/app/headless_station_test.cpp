// tavelord as a service runs it: no display, driven through tavelor-ctl.  What a box would
// have shown is a line, a notice event and a status entry, and no request waits on a dialog.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "helpers/labjack_emulator.h"
#include "helpers/modbus_emulator.h"
#include "helpers/spawned_program.h"
#include "helpers/temp_dir.h"
#include "model/origin_names.h"

#ifdef TAVELOR_CTL_PROGRAM

namespace tavelor {
namespace {

using nlohmann::json;

// A file that cannot be opened reads as an empty string, not an error, so the polls below may call
// this before a program has written anything.
std::string fileText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Blocks until the child ends and reaps it, so a caller that passed `daemon` must then set it to
// -1 or start another program. A failed spawn gives -1. A death by signal gives 128 plus its
// number, so SIGTERM (15) reads as 143 and cannot be mistaken for an orderly exit with 0.
int exitCodeOf(pid_t child) {
  int status = 0;
  if (child <= 0 || waitpid(child, &status, 0) != child)
    return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// tavelord in a folder of its own (not its current one: --folder names it), with no display.
class HeadlessStation : public ::testing::Test {
protected:
  // Both folders must exist before any program is spawned; `runtime` is handed over as
  // XDG_RUNTIME_DIR and `folder` as --folder.
  void SetUp() override {
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  }
  void TearDown() override {
    // The guard matters: kill(-1, SIGKILL) would hit every process this user may signal. SIGKILL
    // is used so that a program which hangs cannot hold up the tests, and the wait leaves no
    // zombie.
    if (daemon > 0) {
      kill(daemon, SIGKILL);
      waitpid(daemon, nullptr, 0);
    }
  }
  // Returns as soon as the process is spawned, not when it is ready, so tests poll ctl or the
  // record before they rely on it. The ASSERT here leaves only this helper; the test body goes on
  // after a failed spawn. `daemon` is overwritten, so an earlier program has to be reaped first.
  void start(std::vector<std::string> args, std::vector<std::string> extraEnv = {}) {
    args.insert(args.begin(), {"--folder", folder});
    std::vector<std::string> all = env;
    all.insert(all.end(), extraEnv.begin(), extraEnv.end());
    daemon = testing::spawnProgram(TAVELORD_PROGRAM, args, all, dir.path(), output);
    ASSERT_GT(daemon, 0);
  }
  // Runs one tavelor-ctl command to its end and returns its exit code. It gets the same folder and
  // the same `env` as the daemon. `out` is filled whatever the code is, so that a failed command's
  // message can be shown in the assertion.
  int ctl(const std::vector<std::string> &args, std::string *out = nullptr) {
    std::vector<std::string> all{"--folder", folder};
    all.insert(all.end(), args.begin(), args.end());
    const int code = exitCodeOf(
        testing::spawnProgram(TAVELOR_CTL_PROGRAM, all, env, dir.path(), dir.file("ctl.out")));
    if (out)
      *out = fileText(dir.file("ctl.out"));
    return code;
  }
  // Gives a null value when the command fails and a discarded one when its output does not parse
  // (the `false` turns exceptions off). Check that the daemon answers, or that the result is an
  // object, before indexing a const copy.
  json status() {
    std::string out;
    return ctl({"--json", "status"}, &out) == 0 ? json::parse(out, nullptr, false) : json();
  }
  // Reads every line of every file in records/ afresh on each call. A folder that is not there yet
  // yields an empty list through `error`. A line caught half written becomes a discarded value
  // instead of an exception. Order holds within one file only, because directory_iterator promises
  // none between files.
  std::vector<json> events() {
    std::vector<json> all;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(folder + "/records", error)) {
      std::ifstream in(entry.path());
      for (std::string line; std::getline(in, line);)
        all.push_back(json::parse(line, nullptr, false));
    }
    return all;
  }
  std::vector<json> eventsOf(const std::string &kind) {
    std::vector<json> found;
    // is_object comes first because value() throws on anything else, such as the discarded value
    // of an incomplete line.
    for (const json &e : events())
      if (e.is_object() && e.value("event", "") == kind)
        found.push_back(e);
    return found;
  }

  // Must stay the first member: the paths below are built from it in declaration order, and `env`
  // in turn from `runtime`.
  testing::TempDir dir{"tavelord"};
  // The runtime folder lies inside the test's own one, so socketsUnder(runtime) finds only what
  // this test's programs created there.
  std::string runtime = dir.file("run");
  std::string folder = dir.file("lab");
  std::string output = dir.file("daemon.out");
  std::vector<std::string> env{"XDG_RUNTIME_DIR=" + runtime, "HOME=" + dir.path(),
                               "PATH=/usr/bin:/bin"};
  // Above zero only while a spawned program is still to be reaped; TearDown kills and waits for
  // that one.
  pid_t daemon = -1;
};

TEST_F(HeadlessStation, AMissingCardIsANoticeAndRunIsNotRefusedForADialog) {
  start({"--card", "sim", "--card-address", "none", "--speed", "10"});
  // The first status that succeeds shows that the socket is up; until then ctl fails and is tried
  // again.
  ASSERT_TRUE(testing::waitUntil([&] { return ctl({"status"}) == 0; })) << fileText(output);
  const json s = status();
  ASSERT_TRUE(s.is_object());
  EXPECT_FALSE(s["dialog_open"].get<bool>());
  ASSERT_EQ(s["notices"].size(), 1u) << s.dump();
  EXPECT_EQ(s["notices"][0]["text"], "Interface XLD-48 error");
  EXPECT_EQ(s["notices"][0]["severity"], "warning");
  EXPECT_EQ(s["notices"][0]["time"].get<std::string>().size(), 20u); // 2026-12-25T05:40:14Z
  std::string ran;
  EXPECT_EQ(ctl({"run"}, &ran), 0) << ran;
  // The record is polled, as the command's answer does not prove that the event is on file. The
  // notice came at start, so the test counts on it being there once the run is, and reads it
  // without another wait.
  ASSERT_TRUE(testing::waitUntil([&] { return !eventsOf("run").empty(); }));
  const std::vector<json> notices = eventsOf("notice");
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0]["severity"], "warning");
  EXPECT_EQ(notices[0]["text"], "Interface XLD-48 error");
  // Not the journal's stream: the line stands without a priority.
  EXPECT_NE(fileText(output).find("tavelord: Interface XLD-48 error\n"), std::string::npos)
      << fileText(output);
}

TEST_F(HeadlessStation, OnTheJournalsStreamANoticeCarriesItsPriority) {
  // The test points JOURNAL_STREAM at the file the program's stderr is, as systemd would.
  std::ofstream(output).put('\n');
  // JOURNAL_STREAM holds the device and inode number of the stream, so the file has to exist
  // before the program starts, and the spawned program must write to this same file, not to a new
  // one of that name.
  struct stat st {};
  ASSERT_EQ(stat(output.c_str(), &st), 0);
  start({"--card", "sim", "--card-address", "none"},
        {"JOURNAL_STREAM=" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino)});
  ASSERT_TRUE(testing::waitUntil([&] { return !eventsOf("notice").empty(); })) << fileText(output);
  // <4> is the syslog level for a warning, the same severity that the status gives this notice.
  // The event and the line are waited for separately, so the test assumes no order between them.
  ASSERT_TRUE(testing::waitUntil([&] {
    return fileText(output).find("<4>tavelord: Interface XLD-48 error\n") != std::string::npos;
  })) << fileText(output);
}

TEST_F(HeadlessStation, AnUnreadableConfigurationEndsItWithTheErrorNumberAndTheWindowsText) {
  std::ofstream(folder + "/korvent.ini").put('x'); // ends before its first record
  start({"--card", "sim"});
  // Nothing polls the socket here, because the program is expected to end by itself; the wait for
  // its end is the synchronisation. The exit code is the same 100 that the runtime error line
  // names.
  EXPECT_EQ(exitCodeOf(daemon), 100);
  // Already reaped: the number may be given to another process, which TearDown would then kill.
  daemon = -1;
  const std::string said = fileText(output);
  EXPECT_NE(said.find("tavelord: cannot read "), std::string::npos) << said;
  EXPECT_NE(said.find("tavelord: Runtime error 100 at 0001:0E3A.\n"), std::string::npos) << said;
  EXPECT_FALSE(std::filesystem::exists(folder + "/records")) << said;
}

// Every socket file left under `folder`, at any depth.
std::vector<std::string> socketsUnder(const std::string &folder) {
  // A folder that cannot be opened gives an empty list through `error`. The order is the
  // directory's own, so comparing two results is only dependable with at most one socket.
  std::vector<std::string> found;
  std::error_code error;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(folder, error))
    if (entry.is_socket(error))
      found.push_back(entry.path().string());
  return found;
}

std::string lastLines(const std::string &text, int count) {
  std::size_t at = text.size();
  // Searches backwards count + 1 times, since the first newline found is the one that ends the
  // text. For "a\nb\nc\n" and 2, `at` goes 6, 5, 3, 1 and the result is "b\nc\n". With fewer lines
  // than asked for, rfind gives npos and the whole text is returned.
  for (int i = 0; i <= count && at != std::string::npos && at > 0; ++i)
    at = text.rfind('\n', at - 1);
  return at == std::string::npos ? text : text.substr(at + 1);
}

// A signal mid-cycle ends the program as Exit does: the cycle's stop and the exit with the
// signal in the record, the state file written, the socket gone, exit code 0.  What the card
// holds on the way out is its last output unless --on-exit safe asked for 0 V and all low.
TEST_F(HeadlessStation, ASignalMidCycleRunsExitsShutdown) {
  // `safe` decides both the extra arguments and what is expected of the exit event and the trace,
  // so the two signals also cover the two ways of leaving the card.
  const struct {
    int signal;
    const char *name;
    bool safe;
  } cases[] = {{SIGTERM, "SIGTERM", false}, {SIGHUP, "SIGHUP", true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Both cases share the folder. Without this the second would count the first one's stop and
    // exit events, and would find a state file that it had not written itself.
    std::filesystem::remove_all(folder + "/records");
    std::filesystem::remove(folder + "/tavelor-state.json");
    std::vector<std::string> args{"--card", "sim", "--speed", "50", "--trace", dir.file("trace")};
    if (c.safe)
      args.insert(args.end(), {"--on-exit", "safe"});
    start(args);
    // Polls `run` itself, not status: the first call that succeeds shows that the socket is up and
    // starts the cycle at once.
    ASSERT_TRUE(testing::waitUntil([&] { return ctl({"run"}) == 0; })) << fileText(output);
    // A valve event proves that the cycle is under way, so the signal really lands in the middle
    // of it.
    ASSERT_TRUE(testing::waitUntil([&] { return !eventsOf("valve").empty(); }));
    // Makes the check for no sockets after the exit meaningful: there was one to remove.
    ASSERT_FALSE(socketsUnder(runtime).empty());
    kill(daemon, c.signal);
    EXPECT_EQ(exitCodeOf(daemon), 0) << fileText(output);
    daemon = -1;

    const std::vector<json> stops = eventsOf("stop");
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0]["how"], "exit");
    const std::vector<json> exits = eventsOf("exit");
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(exits[0]["reason"], "signal");
    EXPECT_EQ(exits[0]["signal"], c.name);
    // The exit event names outputs only when --on-exit safe was given.
    EXPECT_EQ(exits[0].contains("outputs"), c.safe);
    EXPECT_EQ(events().back()["event"], "exit");
    EXPECT_TRUE(std::filesystem::exists(folder + "/tavelor-state.json"));
    EXPECT_EQ(socketsUnder(runtime), std::vector<std::string>{});
    // Only the last two lines count, so whatever came earlier in the trace has no bearing on the
    // result.
    const std::string tail = lastLines(fileText(dir.file("trace")), 2);
    // Both writes must be among those two lines, in either order. The comparison below works both
    // ways: the run without --on-exit safe fails if it ends with this pair.
    const bool endsSafe = tail.find(" outw 0x023A 0x0000\n") != std::string::npos &&
                          tail.find(" outb 0x023B 0x00\n") != std::string::npos;
    EXPECT_EQ(endsSafe, c.safe) << tail;
  }
}

// A program killed outright leaves its socket file behind; the next one in the folder
// replaces it and is reached there.
TEST_F(HeadlessStation, TheSocketAKilledProgramLeftIsReplaced) {
  start({"--card", "sim"});
  ASSERT_TRUE(testing::waitUntil([&] { return ctl({"status"}) == 0; })) << fileText(output);
  // SIGKILL cannot be caught, so the program has no chance to remove its socket.
  kill(daemon, SIGKILL);
  // Reaps the first program before start() overwrites its process id; the code itself is of no
  // interest.
  exitCodeOf(daemon);
  const std::vector<std::string> left = socketsUnder(runtime);
  ASSERT_EQ(left.size(), 1u);
  start({"--card", "sim"});
  ASSERT_TRUE(testing::waitUntil([&] { return ctl({"status"}) == 0; })) << fileText(output);
  // The same single path as before: the new program took over the old name and did not add a
  // socket beside it.
  EXPECT_EQ(socketsUnder(runtime), left);
}

// The window programs take the signals alike.
TEST_F(HeadlessStation, TheWindowProgramEndsOnSigtermAsAfterExit) {
  // Spawned directly because start() runs tavelord and passes --folder. This program gets no
  // arguments and has `folder` as its current directory, and ctl reaches it by that folder.
  // Keeping the id in `daemon` lets TearDown clean up after a failed assertion.
  std::vector<std::string> all = env;
  // Qt's offscreen platform draws to memory, so the window program needs no display here.
  all.push_back("QT_QPA_PLATFORM=offscreen");
  daemon = testing::spawnProgram(TAVELOR_SIM_PROGRAM, {}, all, folder, output);
  ASSERT_TRUE(testing::waitUntil([&] { return ctl({"status"}) == 0; })) << fileText(output);
  kill(daemon, SIGTERM);
  EXPECT_EQ(exitCodeOf(daemon), 0) << fileText(output);
  daemon = -1;
  const std::vector<json> exits = eventsOf("exit");
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0]["signal"], "SIGTERM");
  EXPECT_EQ(socketsUnder(runtime), std::vector<std::string>{});
}

// The service manager's end of NOTIFY_SOCKET: a datagram socket the test reads.
class FakeServiceManager {
public:
  // Socket and name are set up here, but gtest's ASSERT macros cannot be used in a constructor, so
  // the outcome is kept for the test to check through bound().
  explicit FakeServiceManager(std::string path) : path_(std::move(path)) {
    // A datagram socket keeps message boundaries, and SOCK_CLOEXEC keeps the descriptor out of the
    // programs that the test spawns.
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address is zeroed and one byte is left over, so the name is always terminated. The path
    // must fit in sun_path, 108 bytes on Linux with that terminator; a longer one would be cut and
    // bound under another name.
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    bound_ = bind(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
  }
  ~FakeServiceManager() { close(fd_); }
  bool bound() const { return bound_; }
  const std::string &path() const { return path_; }
  // Every message that has come, in order, after waiting up to 50 ms for the next.
  const std::vector<std::string> &messages() {
    // Each recv takes one whole datagram, so a message with several lines stays one entry; 512
    // bytes is the most kept of it. The 50 ms start anew after each message. The list only grows,
    // and the reference returned is to the member itself, so later calls extend what a caller
    // already holds.
    pollfd p{fd_, POLLIN, 0};
    while (poll(&p, 1, 50) > 0) {
      char buffer[512];
      const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0)
        break;
      messages_.emplace_back(buffer, static_cast<std::size_t>(n));
    }
    return messages_;
  }
  // Fetches what has newly come, then counts over all messages since the start. The whole text
  // must match: "STATUS=..." inside the READY message is not counted.
  std::size_t count(const std::string &message) {
    std::size_t n = 0;
    for (const std::string &m : messages())
      n += m == message;
    return n;
  }

private:
  std::string path_;
  int fd_ = -1;
  bool bound_ = false;
  std::vector<std::string> messages_;
};

// As systemd runs it: READY once started, the status as the run changes, the watchdog fed
// until the end, and STOPPING as the shutdown begins.
TEST_F(HeadlessStation, TellsTheServiceManagerReadyStatusWatchdogAndStopping) {
  FakeServiceManager manager(dir.file("notify"));
  // The name must be bound before the program starts, or its READY message would have nowhere to
  // go.
  ASSERT_TRUE(manager.bound());
  // WATCHDOG_USEC is in microseconds, so 100000 is a tenth of a second, short enough to see
  // several feeds within the test.
  start({"--card", "sim"}, {"NOTIFY_SOCKET=" + manager.path(), "WATCHDOG_USEC=100000"});
  ASSERT_TRUE(testing::waitUntil([&] { return !manager.messages().empty(); }));
  EXPECT_EQ(manager.messages()[0], "READY=1\nSTATUS=stopped: method 0 Standard");
  ASSERT_EQ(ctl({"run"}), 0);
  ASSERT_TRUE(
      testing::waitUntil([&] { return manager.count("STATUS=running: method 0 Standard") == 1; }));
  ASSERT_TRUE(testing::waitUntil([&] { return manager.count("WATCHDOG=1") >= 3; }));
  kill(daemon, SIGTERM);
  EXPECT_EQ(exitCodeOf(daemon), 0);
  daemon = -1;
  // Read after the program has been reaped, so everything it sent is already queued. STOPPING
  // being last also shows that no watchdog message followed it.
  const std::vector<std::string> &all = manager.messages();
  EXPECT_EQ(all.back(), "STOPPING=1");
  EXPECT_EQ(manager.count("STOPPING=1"), 1u);
}

// On a LabJack as in the window program; a second tavelord on the same device cannot take
// the card's lock and ends with one line and exit status 1.
TEST_F(HeadlessStation, DrivesALabJackThatNoSecondProgramMayTake) {
  testing::LabJackEmulator device;
  const std::string card = "labjack:127.0.0.1:" + std::to_string(device.port());
  start({"--card", card});
  ASSERT_TRUE(testing::waitUntil([&] { return ctl({"status"}) == 0; })) << fileText(output);
  EXPECT_EQ(status()["card"]["kind"], "labjack");
  // A write arriving at the emulator shows that the device is really driven, not merely named in
  // the status.
  EXPECT_TRUE(device.waitForWrites(1, std::chrono::seconds(10)));

  const std::string other = dir.file("other");
  ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
  // The second program gets a folder of its own, so that it is the card they compete for and not
  // the folder. `daemon` still names the first one, whose process id the message must give.
  const pid_t second = testing::spawnProgram(TAVELORD_PROGRAM, {"--card", card, "--folder", other},
                                             env, dir.path(), dir.file("second.out"));
  EXPECT_EQ(exitCodeOf(second), 1);
  const std::string said = fileText(dir.file("second.out"));
  EXPECT_EQ(said.find("tavelord: another Tavelor (process id " + std::to_string(daemon) + ")"), 0u)
      << said;
  // The first newline is also the last character, so there is exactly one line.
  EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
}

// A Modbus device by an unverified map: one line says so at start; the lock is the device's
// however its host is written.
TEST_F(HeadlessStation, DrivesAModbusDeviceByItsMapThatNoSecondProgramMayTake) {
  const std::unique_ptr<testing::ModbusEmulator> device = testing::ModbusEmulator::tcp();
  const std::string map = dir.file("relays.json");
  std::ofstream(map) << R"({"name": "relays", "verified": false, "unit": 1,
    "analog": {"register": 0, "type": "u16", "at_0v": 0, "at_5v": 5000},
    "lines": {"direction": {"coil": 0}, "rotation": {"coil": 1}, "valve1": {"coil": 2},
              "valve2": {"coil": 3}}})";
  const std::string port = std::to_string(device->port());
  start({"--card", "modbus:127.0.0.1:" + port, "--card-map", map, "--card-map-unverified"});
  ASSERT_TRUE(testing::waitUntil([&] { return ctl({"status"}) == 0; })) << fileText(output);
  EXPECT_EQ(status()["card"]["kind"], "modbus");
  // Once the device has been written to, start-up is past the point where the warning is due, so
  // the output can be read once without polling.
  ASSERT_TRUE(testing::waitUntil([&] { return device->writes().size() >= 2; }));
  const std::string said = fileText(output);
  const std::string warning = "tavelord: driving the register map " + map +
                              ", which is not checked on a device yet (--card-map-unverified)\n";
  // Found at 0, the warning is the very first output; the search from 1 below shows that it is not
  // repeated.
  EXPECT_EQ(said.find(warning), 0u) << said;
  EXPECT_EQ(said.find(warning, 1), std::string::npos) << said;

  const std::string other = dir.file("other");
  ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
  const pid_t second = testing::spawnProgram(TAVELORD_PROGRAM,
                                             {"--card", "modbus:localhost:" + port, "--card-map",
                                              map, "--card-map-unverified", "--folder", other},
                                             env, dir.path(), dir.file("second.out"));
  EXPECT_EQ(exitCodeOf(second), 1);
  EXPECT_NE(fileText(dir.file("second.out")).find("tavelord: another Tavelor (process id "),
            std::string::npos)
      << fileText(dir.file("second.out"));
}

// Over a serial line, the far end of a pseudo-terminal: the same start-up, for its unit only.
TEST_F(HeadlessStation, DrivesAModbusDeviceOnASerialLine) {
  // The emulator's unit must agree with "unit": 5 in the map below.
  const std::unique_ptr<testing::ModbusEmulator> device = testing::ModbusEmulator::rtu(5);
  const std::string map = dir.file("rack.json");
  std::ofstream(map) << R"({"name": "rack", "verified": true, "unit": 5,
    "analog": {"register": 0, "type": "s16", "at_0v": 0, "at_5v": 16000},
    "lines": {"direction": {"coil": 0}, "rotation": {"coil": 1}, "valve1": {"coil": 2},
              "valve2": {"coil": 3}}})";
  // 19200 baud, even parity, 8 data bits, 1 stop bit. The map says it is verified, so
  // --card-map-unverified is not needed.
  start({"--card", "modbus-rtu:" + device->serialPath(), "--card-serial", "19200,E,8,1",
         "--card-map", map});
  ASSERT_TRUE(testing::waitUntil([&] { return ctl({"status"}) == 0; })) << fileText(output);
  EXPECT_EQ(status()["card"]["kind"], "modbus");
  ASSERT_TRUE(testing::waitUntil([&] { return device->writes().size() >= 2; })) << fileText(output);
  const std::vector<testing::WireRequest> writes = device->writes();
  // The first write is the analog register at address 0, set to the map's at_0v value of 0; the
  // lines follow in the second.
  EXPECT_EQ(writes[0].unit, 5);
  EXPECT_EQ(writes[0].address, 0);
  EXPECT_EQ(writes[0].values, (std::vector<std::uint16_t>{0}));
  // Function 15 is Modbus's write of multiple coils, so coils 0 to 3 go out in a single request.
  EXPECT_EQ(writes[1].function, 15); // the four coils low
  EXPECT_EQ(writes[1].values, (std::vector<std::uint16_t>{0, 0, 0, 0}));
}

// A queue cut by SIGKILL: the next start finds it interrupted and runs nothing by itself; resume
// runs the entry that was cut, from its start.
TEST_F(HeadlessStation, AQueueKilledMidRunIsInterruptedAtTheNextStartAndResumes) {
  start({"--card", "sim", "--speed", "10"});
  ASSERT_TRUE(testing::waitUntil([&] { return ctl({"status"}) == 0; })) << fileText(output);
  std::string said;
  ASSERT_EQ(ctl({"queue", "add", "Standard", "cycles", "2"}, &said), 0) << said;
  // The second entry never ends by itself, so the queue cannot run out during the test.
  ASSERT_EQ(ctl({"queue", "add", "Standard", "until-stopped"}, &said), 0) << said;
  ASSERT_EQ(ctl({"queue", "start"}, &said), 0) << said;
  // Entry and queue must both be running before the kill, or there would be nothing to interrupt.
  ASSERT_EQ(status()["state"], "running");
  ASSERT_EQ(status()["queue"]["state"], "running");
  kill(daemon, SIGKILL);
  waitpid(daemon, nullptr, 0);
  daemon = -1;

  // Started in the same folder, as that is where the queue left by the first program is found.
  start({"--card", "sim", "--speed", "10"});
  ASSERT_TRUE(testing::waitUntil([&] { return ctl({"status"}) == 0; })) << fileText(output);
  const json s = status();
  EXPECT_EQ(s["state"], "stopped");
  EXPECT_EQ(s["queue"]["state"], "interrupted");
  // The status counts entries from 0, while the printed texts count from 1: 0 here is "entry 1" in
  // the line below.
  EXPECT_EQ(s["queue"]["current"], 0);
  EXPECT_NE(fileText(output).find("tavelord: queue: interrupted at entry 1 (Standard)"),
            std::string::npos)
      << fileText(output);
  ASSERT_TRUE(testing::waitUntil([&] {
    for (const json &e : eventsOf("queue"))
      if (e.value("action", "") == "interrupted")
        return true;
    return false;
  }));
  // The record carries on across both programs, so a second run event would mean that the restart
  // had run something by itself.
  EXPECT_EQ(eventsOf("run").size(), 1u); // the first program's only
  // The interruption is an alarm, which stays until the queue goes on and someone says so.
  ASSERT_EQ(s["alarms"].size(), 1u) << s["alarms"].dump();
  EXPECT_EQ(s["alarms"][0]["name"], "queue_interrupted");

  ASSERT_EQ(ctl({"queue", "resume"}, &said), 0) << said;
  const json resumed = status();
  EXPECT_EQ(resumed["state"], "running");
  EXPECT_EQ(resumed["queue"]["state"], "running");
  // Cycle 1 again: the entry begins anew and does not go on from where it was cut.
  EXPECT_EQ(resumed["station"]["cycle"], 1);
  ASSERT_EQ(resumed["alarms"].size(), 1u) << resumed["alarms"].dump();
  // Resuming only marks the cause as gone. The alarm stays listed until it is acknowledged, which
  // empties the list at the end.
  EXPECT_EQ(resumed["alarms"][0]["cause_gone"], true);
  ASSERT_EQ(ctl({"queue"}, &said), 0);
  // The asterisk marks the current entry, still the first.
  EXPECT_EQ(said, "queue: running\n* 1. Standard, 2 cycles\n  2. Standard, until stopped\n");
  ASSERT_EQ(ctl({"alarm", "ack", "queue_interrupted"}, &said), 0) << said;
  EXPECT_EQ(status()["alarms"].size(), 0u);
}

// Needs no fixture: each of these programs ends by itself before it serves anything, so exitCodeOf
// reaps it and nothing is left to kill.
TEST(HeadlessStationCommandLine, WrongUsesEndWithExitTwoAndOneLine) {
  const struct {
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {{}, "tavelord: --card is needed"},
      {{"--card", "disk"}, "tavelord: --card takes sim, port or labjack"},
      {{"--card", "port", "--speed", "5"}, "tavelord: --speed needs --card sim"},
      {{"--card", "port", "--card-address", "300"}, "tavelord: --card-address needs --card sim"},
      {{"--card", "sim", "--card-lines", "0,1,2,3"}, "tavelord: --card-lines needs --card labjack"},
      {{"--card", "sim", "--on-exit", "off"}, "tavelord: --on-exit takes keep or safe"},
      {{"--card", "sim", "--http", "192.168.1.5:80"},
       "tavelord: --http 192.168.1.5 is not a loopback address"},
      {{"--card", "modbus:127.0.0.1"}, "tavelord: --card modbus needs --card-map FILE"},
      {{"--card", "modbus-rtu:/dev/ttyS0", "--card-map", "/nonexistent.json"},
       "tavelord: /nonexistent.json: cannot be read"},
      {{"--card", "sim", "--card-map", "m.json"}, "tavelord: --card-map, --card-serial and"},
  };
  testing::TempDir dir{"tavelord-usage"};
  for (const auto &c : cases) {
    const std::string out = dir.file("out");
    const int code = exitCodeOf(
        testing::spawnProgram(TAVELORD_PROGRAM, c.args, {"PATH=/usr/bin:/bin"}, dir.path(), out));
    EXPECT_EQ(code, 2) << c.said;
    // rfind from position 0 can match only at the start, so the expected text may be a mere
    // beginning, as in the last case, which stops at "and".
    EXPECT_EQ(fileText(out).rfind(c.said, 0), 0u) << fileText(out);
    // No --folder is given, so records would appear in the current directory, which is `dir`.
    EXPECT_FALSE(std::filesystem::exists(dir.file("records"))) << c.said;
  }
}

// alarms
// No card at start is an alarm: the alarm program hears of it, the status lists it, and its
// acknowledgement over the socket is recorded with who asked.
TEST_F(HeadlessStation, NoCardAtStartRaisesAnAlarmThatReachesTheAlarmProgram) {
  const std::string notify = dir.file("notify");
  // The script writes to a temporary name and then renames it. The rename is atomic within one
  // folder, so the poll below sees either no file or the complete one.
  std::ofstream(notify) << "#!/bin/sh\nenv > '" << dir.file("env.tmp") << "'\nmv '"
                        << dir.file("env.tmp") << "' '" << dir.file("env") << "'\n";
  ASSERT_EQ(chmod(notify.c_str(), 0700), 0);
  start({"--card", "sim", "--card-address", "none", "--alarm-command", notify});
  ASSERT_TRUE(testing::waitUntil([&] { return ctl({"status"}) == 0; })) << fileText(output);
  ASSERT_TRUE(testing::waitUntil([&] { return !fileText(dir.file("env")).empty(); }))
      << fileText(output);
  // Hides the fixture's `env` for the rest of this test; ctl() still uses the member.
  const std::string env = fileText(dir.file("env"));
  // The newline at the end of each entry makes the whole value count, not just its beginning.
  for (const std::string &line : std::vector<std::string>{
           "TAVELOR_ALARM=card_lost\n", "TAVELOR_TEXT=no card answers at $23A at start\n",
           "TAVELOR_PROGRAM=tavelord\n", "TAVELOR_ACTION=raised\n",
           "TAVELOR_FOLDER=" + folder + "\n"})
    EXPECT_NE(env.find(line), std::string::npos) << line << " in " << env;
  // Only the folder is checked, since the name of the record file is not fixed by the test.
  EXPECT_NE(env.find("TAVELOR_RECORD=" + folder + "/records/"), std::string::npos) << env;
  EXPECT_NE(env.find("TAVELOR_STATION="), std::string::npos) << env;

  const json s = status();
  ASSERT_EQ(s["alarms"].size(), 1u) << s.dump();
  EXPECT_EQ(s["alarms"][0]["name"], "card_lost");
  std::string out;
  EXPECT_EQ(ctl({"alarm", "ack", "card_lost"}, &out), 0) << out;
  // Acknowledging twice is refused with exit code 1, and two alarm events are expected below: the
  // raising and the one acknowledgement that was accepted.
  EXPECT_EQ(ctl({"alarm", "ack", "card_lost"}, &out), 1) << "acknowledged already";
  ASSERT_TRUE(testing::waitUntil([&] { return eventsOf("alarm").size() == 2; }));
  const std::vector<json> alarms = eventsOf("alarm");
  EXPECT_EQ(alarms[0]["action"], "raised");
  EXPECT_EQ(alarms[1]["action"], "acknowledged");
  // ctl runs under the same user as the test, so the name recorded for the asker must be that of
  // getuid().
  EXPECT_EQ(alarms[1]["by"], "socket:" + accountName(getuid()).value_or("?")); // the test's
}

} // namespace
} // namespace tavelor

#endif
