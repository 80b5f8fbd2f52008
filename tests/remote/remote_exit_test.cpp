// A closing program hands over its last events (its stop, its exit) after its event loop has
// ended: a subscriber of the control socket still hears them, before the socket closes.
#include "remote/control_socket_fixture.h"

namespace tavelor::testing {
namespace {

using ClosingProgram = ControlSocketFixture;

TEST_F(ClosingProgram, ItsLastEventsReachEverySocketSubscriber) {
  SocketClient client(path());
  ASSERT_TRUE(client.connected());
  EXPECT_EQ(ask(client, R"({"jsonrpc":"2.0","id":1,"method":"subscribe"})")["id"], 1);
  remote->eventLine(R"({"event":"stop","how":"exit"})");
  remote->eventLine(R"({"event":"exit"})");
  remote.reset();
  std::vector<std::string> events;
  while (const auto line = client.line())
    events.push_back(nlohmann::json::parse(*line)["params"]["event"]);
  EXPECT_EQ(events, (std::vector<std::string>{"stop", "exit"}));
}

} // namespace
} // namespace tavelor::testing
