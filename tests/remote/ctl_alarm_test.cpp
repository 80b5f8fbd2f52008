// tavelor-ctl's alarm commands: each word becomes its request, a wrong one a usage error, and
// the alarms print one a line.
#include <gtest/gtest.h>

#include <sstream>

#include "ctl_alarm_commands.h"
#include "ctl_command.h"

namespace tavelor {
namespace {

using nlohmann::json;

TEST(CtlAlarm, EachCommandIsItsRequest) {
  const struct {
    std::vector<std::string> args;
    // The word after `alarm` picks the method, and the rest are checked as strictly: `limit volume
    // 1250.5` becomes a JSON number, `limit volume lots` is refused, and `list all` is refused
    // instead of having its extra word ignored.
    const char *method; // null: refused
    json params;
  } cases[] = {
      {{"alarm"}, "alarm.get", nullptr},
      {{"alarm", "list"}, "alarm.get", nullptr},
      {{"alarm", "ack", "card_lost"}, "alarm.ack", {{"name", "card_lost"}}},
      {{"alarm", "on", "volume"}, "alarm.set", {{"name", "volume"}, {"enabled", true}}},
      {{"alarm", "off", "valve_late"}, "alarm.set", {{"name", "valve_late"}, {"enabled", false}}},
      {{"alarm", "limit", "volume", "1250.5"},
       "alarm.set",
       {{"name", "volume"}, {"limit", 1250.5}}},
      {{"alarm", "limit", "volume", "lots"}, nullptr, nullptr},
      {{"alarm", "limit", "volume"}, nullptr, nullptr},
      {{"alarm", "ack"}, nullptr, nullptr},
      {{"alarm", "list", "all"}, nullptr, nullptr},
      {{"alarm", "silence", "volume"}, nullptr, nullptr},
  };
  for (const auto &c : cases) {
    const CtlParse parsed = parseCtlArguments(c.args);
    std::string args;
    // The joined words label each failure, so a wrong `alarm ack` shows up as "alarm ack " and can
    // be told from its neighbours.
    for (const std::string &a : c.args)
      args += a + " ";
    if (!c.method) {
      EXPECT_FALSE(parsed.request) << args;
      EXPECT_EQ(parsed.status, kCtlUsage) << args;
      continue;
    }
    // This has to be an ASSERT, because the next lines dereference the request.
    ASSERT_TRUE(parsed.request) << args << parsed.error;
    EXPECT_EQ(parsed.request->method, c.method) << args;
    // A command without parameters has to leave them null: an empty object would not compare
    // equal.
    EXPECT_EQ(parsed.request->params, c.params) << args;
  }
}

TEST(CtlAlarm, TheAlarmsPrintOneALineAndTheStatusNamesTheActiveOnes) {
  // The unit comes from the key, so limit_ms prints "limit 1000 ms" and limit_ml prints "limit
  // 250.5 ml". An alarm without a limit prints none, and a cause_gone of false adds nothing to the
  // line.
  const json result = json::parse(R"({"alarms": [
      {"name": "card_lost", "enabled": true, "active": true, "acknowledged": true,
       "cause_gone": false, "text": "the card labjack:lab:502 is lost"},
      {"name": "valve_late", "enabled": true, "limit_ms": 1000, "active": false},
      {"name": "volume", "enabled": false, "limit_ml": 250.5, "active": false}]})");
  CtlRequest request;
  request.command = "alarm";
  std::ostringstream out, err;
  EXPECT_EQ(printCtlResult(request, result, out, err), kCtlOk);
  EXPECT_EQ(out.str(), "card_lost: on, active, acknowledged: the card labjack:lab:502 is lost\n"
                       "valve_late: on, limit 1000 ms\n"
                       "volume: off, limit 250.5 ml\n");

  // Both calls write to one stream, so each must end its own line. The entries carry no `active`
  // key, and the empty list still prints a line, "alarms: none".
  std::ostringstream status;
  printActiveAlarms(json::parse(R"({"alarms": [{"name": "card_lost", "acknowledged": true},
                                               {"name": "volume", "acknowledged": false}]})"),
                    status);
  printActiveAlarms(json::parse(R"({"alarms": []})"), status);
  EXPECT_EQ(status.str(), "alarms: card_lost (acknowledged), volume\nalarms: none\n");
}

} // namespace
} // namespace tavelor
