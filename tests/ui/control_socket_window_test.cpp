// The control socket on the real program's parts: a request whose key would show a box gets
// an error with the box's text instead, the window shows nothing, and the client hanging up
// meanwhile harms nothing.
#include "main_window_fixture.h"

#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "modal_helpers.h"
#include "model/origin_names.h"
#include "remote/control_server.h"
#include "remote/controller_target.h"
#include "remote/remote_control.h"
#include "station/station.h"

namespace tavelor::testing {
namespace {

using nlohmann::json;

// One client of the socket, served by this test's event loop while it waits for a reply.
class WindowClient {
public:
  // A failed connect only shows in connected(), so the test asserts it. A Unix stream connect
  // completes once the listening socket has queued it, so this works before the event loop has let
  // the server accept.
  explicit WindowClient(const std::string &path)
      : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts out zeroed and at most one byte less than its size is copied, so the path
    // stays terminated; a longer path would be cut.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
  }
  ~WindowClient() { hangUp(); }
  WindowClient(const WindowClient &) = delete;
  WindowClient &operator=(const WindowClient &) = delete;

  bool connected() const { return connected_; }
  int fd() const { return fd_; }
  // The -1 keeps the destructor from closing the number again, which another file may have been
  // given by then.
  void hangUp() {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = -1;
  }

  // dump() escapes line breaks inside strings, so the only raw one is the end of the request.
  // MSG_NOSIGNAL turns a vanished server into false instead of a SIGPIPE that ends the test
  // program; a short write counts as failure too.
  bool send(int id, const std::string &method) {
    const std::string line = json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}}.dump() + "\n";
    return ::send(fd_, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
  }
  // Sends a request and returns its reply; the events before it are skipped.
  json ask(int id, const std::string &method) {
    if (!send(id, method))
      return {};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      // One recv may bring several lines or part of one: whole lines are taken off the front, and
      // an unfinished tail waits in the buffer for the next chunk.
      for (std::size_t end; (end = buffer_.find('\n')) != std::string::npos;) {
        json message = json::parse(buffer_.substr(0, end), nullptr, false);
        buffer_.erase(0, end + 1);
        // value() throws on anything but an object, so an unparsable line is sorted out first. A
        // message without an id yields null, which equals no request number.
        if (message.is_object() && message.value("id", json()) == id)
          return message;
      }
      // The server runs in this same thread and can answer only while events are processed. So the
      // poll below must not wait: a blocking read here would wait for a reply that nobody is free
      // to write.
      QApplication::processEvents(QEventLoop::AllEvents, 5);
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0)
        continue;
      char chunk[4096];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      // Zero means that the server closed the connection; this ends in a null value just as the
      // timeout does.
      if (n <= 0)
        return {};
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
    return {};
  }

private:
  int fd_;
  bool connected_ = false;
  std::string buffer_;
};

class ControlSocketWindowTest : public MainWindowTest {
protected:
  // The variable must point at the new folder before startProgram listens. Mode 0700 is what the
  // XDG rules ask of a runtime directory.
  void SetUp() override {
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  }
  // Goes against the order of startProgram, because remote holds on to target, and target to the
  // station and the controller. The listener calls through remote, which is null by now, so it is
  // cleared before the station goes. The station can be null: gtest runs TearDown even after a
  // failed SetUp.
  void TearDown() override {
    remote.reset();
    target.reset();
    if (station)
      station->record().setListener({});
    station.reset();
    MainWindowTest::TearDown();
    ::unsetenv("XDG_RUNTIME_DIR");
  }
  // The window with the program's station and remote control, as the program wires them.
  void startProgram() {
    // start() comes first because the station and the target both take the controller it makes.
    // The listener is set last, when remote exists, so nothing that recordStart records passes
    // through it.
    start();
    station = std::make_unique<Station>(
        *controller, StationOptions{"tavelor-test", "0", "simulated", {}, nullptr, {}});
    station->recordStart(LoadOutcome{});
    target = std::make_unique<ControllerTarget>(
        *controller, "simulated", [] { return QApplication::activeModalWidget() != nullptr; },
        station.get());
    remote = std::make_unique<RemoteControl>(*target, "tavelor-test");
    ASSERT_TRUE(remote->listen(dir.path()));
    station->record().setListener([this](const RecordedEvent &e) { remote->recordEvent(e); });
  }
  // Flushes first so that the files hold everything recorded so far. Order is kept within a file,
  // but the directory gives its files in no fixed order. A line that is not JSON becomes a
  // discarded value, on which value() throws and fails the test.
  std::vector<json> recordEvents() {
    station->record().flush();
    std::vector<json> events;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path() + "/records")) {
      std::ifstream in(entry.path());
      for (std::string line; std::getline(in, line);)
        events.push_back(json::parse(line, nullptr, false));
    }
    return events;
  }

  std::string runtime = dir.path() + "/run";
  std::unique_ptr<Station> station;
  std::unique_ptr<ControllerTarget> target;
  std::unique_ptr<RemoteControl> remote;
};

TEST_F(ControlSocketWindowTest,
       AWriteIntoAFifoDuringARunIsAnErrorAndTheClientHangingUpHarmsNothing) {
  startProgram();
  auto client = std::make_unique<WindowClient>(remote->server()->path());
  ASSERT_TRUE(client->connected());
  EXPECT_EQ(client->ask(1, "run")["result"]["state"], "running");
  EXPECT_EQ(client->ask(2, "subscribe")["result"], true);
  tickAt(110);
  // The FIFO stands where Config write puts its file. Plainly opening one for writing waits for a
  // reader, which would stall the one thread that serves both window and socket.
  const std::string fifo = dir.path() + "/korvent.ini";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);

  bool boxShown = false;
  auto box = test::whenModal([&](QWidget *modal) {
    boxShown = true;
    modal->close();
  });
  const json reply = client->ask(3, "config.write");
  EXPECT_FALSE(boxShown);
  const json &error = reply["error"];
  EXPECT_EQ(error["code"], -32000) << reply;
  EXPECT_EQ(error["data"], (json{{"error", 5}})) << reply;
  const std::string text = error.value("message", "");
  // rfind from position 0 tests for a prefix, so the reason after the path may vary.
  EXPECT_EQ(text.rfind("Runtime error 5 at 0001:0F12.\n" + fifo + ": ", 0), 0u) << text;

  // Again, and the client goes before any reply: were a box open now, the cycle's next events
  // would find the client gone inside the request.
  auto hungUpInBox = test::whenModal([&](QWidget *modal) {
    boxShown = true;
    client.reset();
    tickAt(165);
    tickAt(220);
    modal->close();
  });
  ASSERT_TRUE(client->send(4, "config.write"));
  // Lets the server take up the request; the client then leaves without reading, while still
  // subscribed, so the next ticks raise events for a connection that is gone.
  QApplication::processEvents();
  client.reset();
  tickAt(275);
  tickAt(330);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The server notices the hang-up only while events are processed, hence a loop with a time limit
  // rather than one look.
  while (remote->server()->clientCount() != 0 && std::chrono::steady_clock::now() < deadline)
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(remote->server()->clientCount(), 0u);
  EXPECT_FALSE(*box || *hungUpInBox || boxShown);
  EXPECT_EQ(controller->runState(), kCycleRunning);
  // Escape shows that the window still takes keys, and it makes "stop" the last recorded event,
  // which the end of the test checks.
  QTest::keyClick(window.get(), Qt::Key_Escape);
  EXPECT_EQ(controller->runState(), kStopped);

  std::vector<std::string> names;
  std::vector<json> saves;
  for (const json &event : recordEvents()) {
    names.push_back(event.value("event", ""));
    if (names.back() == "save")
      saves.push_back(event);
  }
  // Requests 3 and 4 each leave a failed save, the second although its client had gone.
  ASSERT_EQ(saves.size(), 2u);
  for (const json &save : saves) {
    EXPECT_EQ(save.value("error", 0), 5) << save;
    EXPECT_EQ(save.value("by", ""), socketOrigin(::geteuid())) << save;
    EXPECT_EQ(save.value("path", ""), fifo);
  }
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.back(), "stop");
}

// The keys are the login's that started the program; a request is its client's account, and
// an edit of the running method keeps the text it replaced.
TEST_F(ControlSocketWindowTest, TheRecordNamesTheKeyboardsLoginAndTheSocketsClient) {
  startProgram();
  const passwd *login = ::getpwuid(::getuid());
  ASSERT_NE(login, nullptr);
  const std::string keyboard = std::string("keyboard:") + login->pw_name;
  QTest::keyClick(window.get(), Qt::Key_F11);
  QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier);
  WindowClient client(remote->server()->path());
  ASSERT_TRUE(client.connected());
  // Written out by hand because send() takes no params. Its reply is never looked at: ask(2) skips
  // it, as the id differs.
  const json set = {
      {"jsonrpc", "2.0"}, {"id", 1}, {"method", "method.set"}, {"params", {{"valve1", "0.2"}}}};
  const std::string line = set.dump() + "\n";
  ASSERT_EQ(::send(client.fd(), line.data(), line.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(line.size()));
  EXPECT_EQ(client.ask(2, "stop")["result"]["state"], "stopped");

  std::vector<std::string> seen;
  for (const json &event : recordEvents()) {
    const std::string kind = event.value("event", "");
    if (kind == "valve" || kind == "run" || kind == "edit" || kind == "stop")
      seen.push_back(kind + " " + event.value("by", "") + " " + event.value("old", "") + ">" +
                     event.value("text", ""));
  }
  const std::string socket = "socket:" + std::string(login->pw_name);
  EXPECT_EQ(seen,
            (std::vector<std::string>{"valve " + keyboard + " >", "run " + keyboard + " >",
                                      "edit " + socket + " 0.1>0.2", "stop " + socket + " >"}));
}

} // namespace
} // namespace tavelor::testing
