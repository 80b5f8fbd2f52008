#pragma once
// A program's remote control listening for a folder of its own, over a FakeTarget.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "helpers/temp_dir.h"
#include "remote/control_server.h"
#include "remote/event_loop.h"
#include "remote/fake_target.h"
#include "remote/remote_control.h"
#include "remote/socket_client.h"

namespace tavelor::testing {

// A program's remote control listening for the folder `station`, with the runtime folder in a
// temporary place of its own.
struct ControlSocketFixture : ::testing::Test {
  TempDir dir;
  std::string folder = dir.file("station");
  std::string runtime = dir.file("run");
  FakeTarget target;
  std::unique_ptr<RemoteControl> remote;
  std::vector<std::string> reports;

  void SetUp() override {
    testing::qtApp();
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    remote = start();
    ASSERT_TRUE(remote->server());
  }
  void TearDown() override {
    remote.reset();
    ::unsetenv("XDG_RUNTIME_DIR");
  }
  std::unique_ptr<RemoteControl> start() {
    auto r = std::make_unique<RemoteControl>(target, "tavelor-test");
    r->setReportListener([this](const std::string &line) { reports.push_back(line); });
    r->listen(folder);
    return r;
  }
  std::string path() const {
    return socketPlaceFor(folder, runtime.c_str(), ::geteuid()).place->path;
  }
  nlohmann::json ask(SocketClient &client, const std::string &line) {
    client.send(line + "\n");
    const auto reply = client.line();
    return reply ? nlohmann::json::parse(*reply, nullptr, false) : nlohmann::json();
  }
};

} // namespace tavelor::testing
