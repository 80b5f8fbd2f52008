#pragma once
// The program's controller with its station, answering requests through the controller's
// target and the dispatcher as the control socket hands them over; the run record's events
// are kept as they are written.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cycle/controller_fixture.h"
#include "remote/controller_target.h"
#include "remote/rpc_dispatcher.h"
#include "station/station.h"

namespace tavelor::testing {

using nlohmann::json;

class ControllerRequests : public ControllerTest {
protected:
  void SetUp() override {
    afterLoad = [this](const LoadOutcome &loaded) {
      station = std::make_unique<Station>(
          *controller, StationOptions{"tavelor-sim", "test", "simulated", {}, nullptr});
      station->record().setListener([this](const RecordedEvent &e) { lines.emplace_back(e.line); });
      station->recordStart(loaded);
      target = std::make_unique<ControllerTarget>(
          *controller, "simulated", [] { return false; }, station.get());
      dispatcher = std::make_unique<RpcDispatcher>(*target);
    };
    start();
    take();
  }
  json call(const std::string &method, const json &params = nullptr) {
    json request{{"jsonrpc", "2.0"}, {"id", 1}, {"method", method}};
    if (!params.is_null())
      request["params"] = params;
    RpcSession session;
    return json::parse(dispatcher->handle(request.dump(), session).value_or("null"));
  }
  // The kinds of the events recorded since the last take.
  std::vector<std::string> take() {
    station->record().flush();
    std::vector<std::string> kinds;
    for (const std::string &l : lines)
      kinds.push_back(json::parse(l)["event"]);
    lines.clear();
    return kinds;
  }

  std::unique_ptr<Station> station;
  std::unique_ptr<ControllerTarget> target;
  std::unique_ptr<RpcDispatcher> dispatcher;
  std::vector<std::string> lines;
};

} // namespace tavelor::testing
