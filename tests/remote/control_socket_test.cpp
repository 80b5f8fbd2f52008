#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "remote/control_socket_fixture.h"
#include "remote/peer_of_other_user.h"

namespace tavelor {
namespace {

using nlohmann::json;
using testing::SocketClient;
using testing::waitUntil;

using ControlSocket = testing::ControlSocketFixture;

TEST_F(ControlSocket, ListensPrivatelyAndAnswersRequestsOnOneConnection) {
  struct stat st {};
  ASSERT_EQ(::lstat(path().c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::lstat((runtime + "/tavelor").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);

  SocketClient client(path());
  ASSERT_TRUE(client.connected());
  EXPECT_EQ(ask(client, R"({"jsonrpc":"2.0","id":1,"method":"status"})")["result"]["state"],
            "stopped");
  // Bad input is answered and the connection stays usable.
  EXPECT_EQ(ask(client, "{oops")["error"]["code"], -32700);
  EXPECT_EQ(ask(client,
                R"({"jsonrpc":"2.0","id":2,"method":"valve.step","params":{"valve":"x"}})")["error"]
                                                                                           ["code"],
            -32602);
  // Two requests in one write, a blank line between them.
  client.send("{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"run\"}\n\n{\"jsonrpc\":\"2.0\",\"id\":4,"
              "\"method\":\"stop\"}\n");
  EXPECT_EQ(json::parse(*client.line())["result"]["state"], "running");
  EXPECT_EQ(json::parse(*client.line())["id"], 4);
  EXPECT_EQ(target.calls, (std::vector<std::string>{"run", "stop"}));

  // Gone with the program.
  remote.reset();
  EXPECT_NE(::lstat(path().c_str(), &st), 0);
}

TEST_F(ControlSocket, ALineOver64KiBIsAnsweredThenTheConnectionClosed) {
  SocketClient client(path());
  SocketClient other(path());
  client.send(R"({"jsonrpc":"2.0","id":1,"method":"status","params":{"x":")" +
              std::string(70000, 'a'));
  const auto reply = client.line();
  ASSERT_TRUE(reply);
  EXPECT_EQ(json::parse(*reply)["error"]["code"], -32001);
  EXPECT_TRUE(client.closedByServer());
  EXPECT_TRUE(target.calls.empty());
  EXPECT_EQ(ask(other, R"({"jsonrpc":"2.0","id":2,"method":"status"})")["id"], 2);
  EXPECT_EQ(reports.size(), 1u);
}

TEST_F(ControlSocket, SubscribedClientsGetEachEventFromTheEventLoop) {
  SocketClient watcher(path());
  SocketClient quiet(path());
  EXPECT_EQ(ask(watcher, R"({"jsonrpc":"2.0","id":1,"method":"subscribe"})")["result"], true);
  EXPECT_EQ(ask(quiet, R"({"jsonrpc":"2.0","id":1,"method":"status"})")["id"], 1);

  const std::string event =
      R"({"t":"2026-12-23T18:31:22.123Z","ms":1234.567,"event":"valve","valve":1})";
  remote->eventLine(event + "\n");
  // Handed over only: nothing is sent from inside the caller's work (a tick).
  char peek = 0;
  EXPECT_EQ(::recv(watcher.fd(), &peek, 1, MSG_PEEK | MSG_DONTWAIT), -1);
  remote->eventLine("not an object");
  remote->eventLine("{\"event\":\n\"split\"}");
  remote->eventLine(R"({"event":"restart","cycle":2})");
  const auto first = watcher.line();
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, R"({"jsonrpc":"2.0","method":"event","params":)" + event + "}");
  EXPECT_EQ(json::parse(*watcher.line())["params"]["cycle"], 2);
  // The other client asked for no events: its next line is its own reply.
  EXPECT_EQ(ask(quiet, R"({"jsonrpc":"2.0","id":9,"method":"status"})")["id"], 9);
}

// A request that runs a nested event loop (as a box does) while its own client hangs up and
// is closed there: the client outlives the request, and is freed once the request is done.
TEST_F(ControlSocket, AClientClosedInsideItsOwnRequestIsFreedOnlyAfterTheRequest) {
  SocketClient watcher(path());
  auto writer = std::make_unique<SocketClient>(path());
  ask(watcher, R"({"jsonrpc":"2.0","id":1,"method":"subscribe"})");
  ask(*writer, R"({"jsonrpc":"2.0","id":1,"method":"subscribe"})");
  ASSERT_EQ(remote->server()->clientCount(), 2u);
  int delivered = 0;
  auto event = [&] {
    remote->eventLine(R"({"event":"restart","cycle":)" + std::to_string(++delivered) + "}");
    return watcher.line().has_value();
  };
  bool nested = false;
  target.during = [&] {
    writer.reset();
    // The first event's send finds the writer gone and closes it; the second comes after the
    // reap that the close asked for.
    EXPECT_TRUE(event());
    EXPECT_TRUE(event());
    EXPECT_EQ(remote->server()->clientCount(), 2u); // still held by its request
    nested = true;
  };
  // Sent by hand: the client goes away inside the request, before any reply.
  {
    const int fd = writer->fd();
    const std::string line = "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"config.write\"}\n";
    ASSERT_EQ(::send(fd, line.data(), line.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(line.size()));
  }
  ASSERT_TRUE(waitUntil([&] { return nested; }));
  EXPECT_TRUE(waitUntil([&] { return remote->server()->clientCount() == 1; }));
  EXPECT_EQ(target.calls, std::vector<std::string>{"write"});
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(ask(watcher, R"({"jsonrpc":"2.0","id":3,"method":"status"})")["id"], 3);
}

// A command that failed where its key would have shown a box is answered with the box's text
// and number; the connection goes on.
TEST_F(ControlSocket, AFailedCommandIsAnErrorWithTheBoxsTextAndNumber) {
  SocketClient client(path());
  target.failure =
      RemoteFailure{"Runtime error 5 at 0001:0F12.\n/lab/korvent.ini: not a regular file", 5};
  const json failed = ask(client, R"({"jsonrpc":"2.0","id":1,"method":"config.write"})");
  EXPECT_EQ(
      failed["error"],
      (json{{"code", -32000},
            {"message", "Runtime error 5 at 0001:0F12.\n/lab/korvent.ini: not a regular file"},
            {"data", {{"error", 5}}}}))
      << failed;
  target.failure = RemoteFailure{"Too many methods", std::nullopt};
  EXPECT_EQ(ask(client, R"({"jsonrpc":"2.0","id":2,"method":"run"})")["error"],
            (json{{"code", -32000}, {"message", "Too many methods"}}));
  EXPECT_EQ(ask(client, R"({"jsonrpc":"2.0","id":3,"method":"config.write"})")["result"]["state"],
            "running");
}

TEST_F(ControlSocket, AClientThatNeverReadsIsDroppedAndNeverHoldsUpTheProgram) {
  SocketClient stuck(path());
  int small = 4096;
  ::setsockopt(stuck.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  SocketClient reader(path());
  ask(stuck, R"({"jsonrpc":"2.0","id":1,"method":"subscribe"})");
  ask(reader, R"({"jsonrpc":"2.0","id":1,"method":"subscribe"})");
  const std::string event = R"({"event":"speed","pad":")" + std::string(1000, 'p') + "\"}";
  std::size_t readerLines = 0;
  for (int round = 0; round < 40 && remote->server()->clientCount() == 2; ++round) {
    for (int i = 0; i < 100; ++i)
      remote->eventLine(event);
    waitUntil([&] { return false; }, std::chrono::milliseconds(1)); // one turn of the loop
    while (readerLines < static_cast<std::size_t>(round + 1) * 100 && reader.line())
      ++readerLines;
  }
  EXPECT_TRUE(waitUntil([&] { return remote->server()->clientCount() == 1; }));
  EXPECT_EQ(reports, std::vector<std::string>{
                         "control socket: dropped a client that does not read its replies"});
  EXPECT_TRUE(stuck.closedByServer());
  EXPECT_EQ(ask(reader, R"({"jsonrpc":"2.0","id":5,"method":"status"})")["id"], 5);
}

TEST_F(ControlSocket, ASecondProgramOfTheFolderIsToldTheSocketIsTakenAndAStaleOneIsReplaced) {
  auto second = start();
  EXPECT_FALSE(second->server());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("another program of this folder listens there"), std::string::npos);
  second.reset();
  SocketClient stillThere(path());
  EXPECT_TRUE(stillThere.connected()); // the loser did not remove the winner's socket

  // A program that ended without removing its socket leaves a file that answers nobody.
  remote.reset();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path().c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  ::close(fd);
  remote = start();
  EXPECT_TRUE(remote->server());
  SocketClient client(path());
  EXPECT_EQ(ask(client, R"({"jsonrpc":"2.0","id":1,"method":"status"})")["id"], 1);
}

TEST_F(ControlSocket, AFolderThatIsNotTheUsersOwnOrAFileInTheSocketsPlaceGivesOneLineAndNoSocket) {
  remote.reset();
  // Whatever else holds the name is left alone.
  std::ofstream(path()) << "keep me";
  remote = start();
  EXPECT_FALSE(remote->server());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("exists and is not a socket"), std::string::npos);
  std::string kept;
  std::getline(std::ifstream(path()), kept);
  EXPECT_EQ(kept, "keep me");
  ::unlink(path().c_str());

  remote.reset();
  ASSERT_EQ(::chmod((runtime + "/tavelor").c_str(), 0755), 0);
  reports.clear();
  remote = start();
  EXPECT_FALSE(remote->server());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("mode is not 0700"), std::string::npos);
}

TEST_F(ControlSocket, APeerOfAnotherUserIsRefusedEvenWhenItReachesTheSocket) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs the superuser to connect as another user";
  // Opened up only so that the other user gets as far as the credentials check.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0711), 0);
  ASSERT_EQ(::chmod(runtime.c_str(), 0711), 0);
  ASSERT_EQ(::chmod((runtime + "/tavelor").c_str(), 0711), 0);
  ASSERT_EQ(::chmod(path().c_str(), 0666), 0);
  const testing::PeerAnswer answer = testing::askAsOtherUser(
      path(), 65534, 65534, {}, R"({"jsonrpc":"2.0","id":1,"method":"run"})");
  EXPECT_TRUE(answer.connected);
  EXPECT_NE(answer.text.find("not this user"), std::string::npos) << answer.text;
  EXPECT_TRUE(target.calls.empty());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], "control socket: refused a connection of uid 65534");
}

} // namespace
} // namespace tavelor
