// The alarm requests: their settings read and changed (and saved), an active alarm in the
// status, and its acknowledgement recorded with who asked; a request that cannot be done is
// an error that changes nothing.
#include "remote/controller_requests_fixture.h"

#include <fstream>
#include <string>

namespace tavelor {
namespace {

using nlohmann::json;

class AlarmRequests : public testing::ControllerRequests {
protected:
  json callAs(const char *by, const std::string &method, const json &params) {
    json request{{"jsonrpc", "2.0"}, {"id", 1}, {"method", method}, {"params", params}};
    RpcSession session;
    session.by = by;
    return json::parse(dispatcher->handle(request.dump(), session).value_or("null"));
  }
  // The alarm events recorded since the last call, without their stamps.
  std::vector<json> alarmEvents() {
    station->record().flush();
    std::vector<json> events;
    for (const std::string &l : lines) {
      json e = json::parse(l);
      if (e["event"] == "alarm") {
        e.erase("t");
        e.erase("ms");
        events.push_back(e);
      }
    }
    lines.clear();
    return events;
  }
};

TEST_F(AlarmRequests, TheSettingsAreReadAndChangedAndAWrongChangeIsAnError) {
  json reply = call("alarm.get");
  ASSERT_EQ(reply["result"]["alarms"].size(), 6u) << reply;
  EXPECT_EQ(
      reply["result"]["alarms"][2],
      (json{{"name", "valve_late"}, {"enabled", true}, {"limit_ms", 1000}, {"active", false}}));
  EXPECT_EQ(reply["result"]["alarms"][3]["enabled"], false);

  lines.clear();
  reply =
      callAs("socket:ada", "alarm.set", {{"name", "volume"}, {"enabled", true}, {"limit", 250.5}});
  ASSERT_TRUE(reply.contains("result")) << reply;
  EXPECT_EQ(alarmEvents(), std::vector<json>{(json{{"event", "alarm"},
                                                   {"action", "set"},
                                                   {"name", "volume"},
                                                   {"text", "on, limit_ml 250.5"},
                                                   {"by", "socket:ada"}})});
  EXPECT_EQ(reply["result"]["alarms"][3],
            (json{{"name", "volume"}, {"enabled", true}, {"limit_ml", 250.5}, {"active", false}}));
  std::ifstream saved(dir.file("tavelor-alarms.json"));
  EXPECT_NE(std::string(std::istreambuf_iterator<char>(saved), {})
                .find(R"("volume": {"enabled": true, "limit_ml": 250.5})"),
            std::string::npos);

  struct Wrong {
    json params;
    const char *error;
  };
  const std::vector<Wrong> wrongs = {
      {{{"name", "pump_dry"}}, "no alarm named pump_dry"},
      {{{"name", "card_lost"}, {"limit", 5}}, "card_lost has no limit"},
      {{{"name", "valve_late"}, {"limit", -1}}, "the limit must be above 0"},
      {{{"name", "valve_late"}, {"limit", "5"}}, "limit must be a number"},
      {{{"name", "valve_late"}, {"enabled", 1}}, "enabled must be true or false"},
  };
  for (const Wrong &w : wrongs) {
    reply = call("alarm.set", w.params);
    EXPECT_NE(reply["error"].dump().find(w.error), std::string::npos) << w.params << reply;
  }
  EXPECT_EQ(call("alarm.get")["result"]["alarms"][2]["limit_ms"], 1000) << "unchanged";
}

TEST_F(AlarmRequests, AnActiveAlarmIsInTheStatusAndItsAcknowledgementNamesWhoAsked) {
  station->noteCardLink(CardLink::kLost, "labjack:lab:502", "LabJack: link lost");
  json status = call("status")["result"];
  EXPECT_EQ(status["alarms"], json::array({json{{"name", "card_lost"},
                                                {"text", "the card labjack:lab:502 is lost"},
                                                {"acknowledged", false},
                                                {"cause_gone", false}}}))
      << status;

  json reply = callAs("socket:ada", "alarm.ack", {{"name", "card_lost"}});
  ASSERT_TRUE(reply.contains("result")) << reply;
  EXPECT_EQ(reply["result"]["alarms"][0]["acknowledged"], true);
  reply = callAs("mqtt", "alarm.ack", {{"name", "card_lost"}});
  EXPECT_NE(reply["error"].dump().find("card_lost is acknowledged already"), std::string::npos)
      << reply;
  reply = call("alarm.ack", {{"name", "volume"}});
  EXPECT_NE(reply["error"].dump().find("volume is not active"), std::string::npos) << reply;

  station->noteCardLink(CardLink::kUp, "labjack:lab:502", "LabJack: link up");
  EXPECT_EQ(call("status")["result"]["alarms"], json::array());
  const std::vector<json> events = alarmEvents();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], (json{{"event", "alarm"},
                             {"action", "raised"},
                             {"name", "card_lost"},
                             {"text", "the card labjack:lab:502 is lost"}}));
  EXPECT_EQ(events[1]["action"], "acknowledged");
  EXPECT_EQ(events[1]["by"], "socket:ada");
  EXPECT_EQ(events[2]["action"], "cleared");
}

} // namespace
} // namespace tavelor
