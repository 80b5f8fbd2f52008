/*
 * Feeds request lines to an RpcDispatcher that stands over a FakeTarget, and checks both the JSON
 * reply and the operations that reached the target. A request goes from call() through ask() to
 * handle(), the target notes each operation as a text such as "valve 1" in its calls, and the
 * tests compare that record whole. Target, dispatcher and session live for one test, so settings
 * such as dialogOpen, and the record itself, carry over from request to request until the test
 * changes or clears them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "remote/fake_target.h"
#include "remote/rpc_dispatcher.h"

namespace tavelor {
namespace {

using nlohmann::json;
using testing::FakeTarget;

// A request and the one operation it calls.
struct OneCall {
  // The tables of the test below use one method in several rows, with its parameters given by
  // name, by position or under another accepted name.
  const char *method;
  // Null means that the request has no "params" member at all, which differs from an empty object
  // or array.
  json params;
  // The exact text the target must have noted, arguments included: direction "left" has to arrive
  // as "direction 206".
  const char *call;
};

// The tests' common ground: one dispatcher, its target and one session, made anew for each test.
struct Dispatch : ::testing::Test {
  FakeTarget target;
  // Built over the target, so the target has to be declared before it: members are initialized in
  // the order of their declaration.
  RpcDispatcher dispatcher{target};
  // Handed to every request of a test, so what one request marks in it, as subscribe does, is
  // still there for the next.
  RpcSession session;

  // For lines that must be answered. A missing reply is recorded as a failure with its line and
  // comes back as a null value, so nothing here reads an empty optional. Notifications get no
  // reply and have to go to handle() directly.
  json ask(const std::string &line) {
    auto reply = dispatcher.handle(line, session);
    EXPECT_TRUE(reply.has_value()) << line;
    return reply ? json::parse(*reply) : json();
  }
  // Builds a well-formed request with the fixed id 7, so only the method and its parameters can be
  // at fault. With "valve.step" and {"valve":1} the line holds jsonrpc "2.0", id 7, that method
  // and those params. Malformed lines cannot be made this way and go through ask().
  json call(const std::string &method, const json &params = nullptr) {
    json request{{"jsonrpc", "2.0"}, {"id", 7}, {"method", method}};
    // A null leaves the member out, so a request with "params":null cannot be sent from here.
    if (!params.is_null())
      request["params"] = params;
    return ask(request.dump());
  }
  // Each request calls its one operation and gets a result, which `check` may look at.
  void expectEachCalls(const std::vector<OneCall> &cases,
                       const std::function<void(const OneCall &, const json &)> &check = {}) {
    for (const OneCall &c : cases) {
      // Without this the record would still hold the operations of earlier cases and the
      // comparison with a single entry would fail from the second case on.
      target.calls.clear();
      const json reply = call(c.method, c.params);
      EXPECT_EQ(reply["id"], 7) << c.method;
      EXPECT_TRUE(reply.contains("result")) << c.method << " " << reply;
      // Compares the whole record, so a wrong argument, a missing operation and a second, unwanted
      // one all fail.
      EXPECT_EQ(target.calls, std::vector<std::string>{c.call}) << c.method << " " << c.params;
      // The default is an empty function, and calling that would throw.
      if (check)
        check(c, reply);
    }
  }
};

TEST_F(Dispatch, EachCommandCallsItsOneOperationAndAnswersWithTheNewStatus) {
  // The rows mix the three ways to give parameters: none, by name and by position. An empty object
  // or array counts as none, as "stop" and "rotation.start" show, and {"valve":1} and [2] both
  // reach the same operation.
  expectEachCalls(
      {
          {"run", nullptr, "run"},
          {"stop", json::object(), "stop"},
          {"rotation.start", json::array(), "rotation start"},
          {"rotation.stop", nullptr, "rotation stop"},
          {"direction.set", {{"direction", "left"}}, "direction 206"},
          {"direction.set", json::array({"right"}), "direction 207"},
          {"speed.next", nullptr, "next speed"},
          {"fast", nullptr, "fast"},
          {"valve.step", {{"valve", 1}}, "valve 1"},
          {"valve.step", json::array({2}), "valve 2"},
          {"output_mode.set", {{"mode", "voltage"}}, "mode 301"},
          {"output_mode.set", json::array({"speed"}), "mode 302"},
          {"output_mode.set", {{"mode", "volume"}}, "mode 303"},
          // The older long names the status used to show.
          {"output_mode.set", {{"mode", "output_voltage"}}, "mode 301"},
          {"output_mode.set", {{"mode", "pump_speed"}}, "mode 302"},
          {"output_mode.set", {{"mode", "volume_per_minute"}}, "mode 303"},
          {"config.write", nullptr, "write"},
          {"method.select", {{"slot", 2}}, "select 2"},
          // The menu numbers from the top: with three methods, number 0 is slot 2.
          {"method.select", {{"number", 0}}, "select 2"},
          {"method.select", {{"number", 2}}, "select 0"},
          {"station.position.set", {{"valve", 1}, {"position", 4}}, "position 1 4"},
          {"station.position.set", json::array({2, 10}), "position 2 10"},
          {"station.positions.set", {{"valve", 2}, {"positions", 6}}, "positions 2 6"},
          {"station.volume.reset", nullptr, "volume reset"},
      },
      [this](const OneCall &c, const json &reply) {
        // Read from the target's own state rather than from a fixed number, so each command here
        // has to answer with a status and not with a bare true.
        EXPECT_EQ(reply["result"]["run_state"], target.state.runState) << c.method;
      });
}

// The codes follow how far a line gets: -32700 when it is no JSON, -32600 when it is JSON but no
// valid request, -32601 for an unknown method and -32602 for parameters that do not fit. Numbers
// must be JSON integers in range: 1.0 is refused for a valve although it equals 1, and so is the
// slot 18446744073709551615, which would turn into -1 if it were narrowed to a signed 64-bit
// integer.
TEST_F(Dispatch, BadInputGetsItsErrorAndCallsNothing) {
  const struct {
    // Raw text, since several cases are broken in ways a dumped JSON object cannot be, such as a
    // missing closing brace.
    std::string line;
    int code;
    // The id the error must carry: the request's own if it could be read and is a number or a
    // string, even when the rest is invalid, otherwise null. So "x" comes back as "x", but {"a":1}
    // becomes null.
    json id;
  } cases[] = {
      {"{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"run\"", -32700, nullptr},
      {"not json", -32700, nullptr},
      {"[1,2]", -32600, nullptr},
      {R"({"id":3,"method":"run"})", -32600, 3},
      {R"({"jsonrpc":"1.0","id":3,"method":"run"})", -32600, 3},
      {R"({"jsonrpc":"2.0","id":{"a":1},"method":"run"})", -32600, nullptr},
      {R"({"jsonrpc":"2.0","id":"x","method":7})", -32600, "x"},
      {R"({"jsonrpc":"2.0","id":"x","method":"run","params":5})", -32600, "x"},
      {R"({"jsonrpc":"2.0","id":4,"method":"pump.explode"})", -32601, 4},
      {R"({"jsonrpc":"2.0","id":4,"method":"valve.step","params":{"valve":"1"}})", -32602, 4},
      {R"({"jsonrpc":"2.0","id":4,"method":"valve.step","params":{"valve":3}})", -32602, 4},
      {R"({"jsonrpc":"2.0","id":4,"method":"valve.step","params":{"valve":1.0}})", -32602, 4},
      {R"({"jsonrpc":"2.0","id":4,"method":"valve.step","params":[1,2]})", -32602, 4},
      {R"({"jsonrpc":"2.0","id":4,"method":"valve.step","params":{"valves":1}})", -32602, 4},
      {R"({"jsonrpc":"2.0","id":4,"method":"direction.set","params":{"direction":206}})", -32602,
       4},
      {R"({"jsonrpc":"2.0","id":4,"method":"output_mode.set","params":{"mode":"fast"}})", -32602,
       4},
      {R"({"jsonrpc":"2.0","id":4,"method":"method.select","params":{"slot":3}})", -32602, 4},
      {R"({"jsonrpc":"2.0","id":4,"method":"method.select","params":{"slot":-1}})", -32602, 4},
      {R"({"jsonrpc":"2.0","id":4,"method":"method.select","params":{"slot":18446744073709551615}})",
       -32602, 4},
      {R"({"jsonrpc":"2.0","id":4,"method":"method.select","params":{"slot":0,"number":0}})",
       -32602, 4},
      {R"({"jsonrpc":"2.0","id":4,"method":"method.select"})", -32602, 4},
      {R"({"jsonrpc":"2.0","id":4,"method":"method.get","params":{"slot":5}})", -32602, 4},
      {R"({"jsonrpc":"2.0","id":4,"method":"run","params":{"now":true}})", -32602, 4},
      {R"({"jsonrpc":"2.0","id":4,"method":"method.set","params":{}})", -32602, 4},
      {R"({"jsonrpc":"2.0","id":4,"method":"method.set","params":{"cycleText":10}})", -32602, 4},
      {R"({"jsonrpc":"2.0","id":4,"method":"method.set","params":{"cycle":"10","cycleText":"12"}})",
       -32602, 4},
      {R"({"jsonrpc":"2.0","id":4,"method":"output_mode.set","params":{"mode":"Speed"}})", -32602,
       4},
      {R"({"jsonrpc":"2.0","id":4,"method":"station.position.set","params":{"valve":3,"position":1}})",
       -32602, 4},
      {R"({"jsonrpc":"2.0","id":4,"method":"station.position.set","params":{"valve":1}})", -32602,
       4},
      {R"({"jsonrpc":"2.0","id":4,"method":"station.position.set","params":{"valve":1,"position":0}})",
       -32602, 4},
      {R"({"jsonrpc":"2.0","id":4,"method":"station.position.set","params":{"valve":1,"position":"2"}})",
       -32602, 4},
      {R"({"jsonrpc":"2.0","id":4,"method":"station.positions.set","params":{"valve":1,"positions":-5}})",
       -32602, 4},
      {R"({"jsonrpc":"2.0","id":4,"method":"station.volume.reset","params":{"ask":false}})", -32602,
       4},
  };
  for (const auto &c : cases) {
    const json reply = ask(c.line);
    // Stops the test here, because the next lines read members of "error" from a const value,
    // where a missing key must not be looked up.
    ASSERT_TRUE(reply.contains("error")) << c.line;
    EXPECT_EQ(reply["error"]["code"], c.code) << c.line;
    EXPECT_EQ(reply["id"], c.id) << c.line;
    EXPECT_EQ(reply["jsonrpc"], "2.0");
  }
  // The record is not cleared between the cases, so this one check covers them all.
  EXPECT_TRUE(target.calls.empty());
}

// A value the station refuses (beyond the valve's positions) is an error with its reason,
// never a status that looks like success.
TEST_F(Dispatch, AStationOperationThatIsRefusedGivesItsReason) {
  // Makes the fake refuse the station's operation with this text, although the request itself is
  // well formed.
  target.stationAnswer = "position must be 1 to 10";
  const json reply = call("station.position.set", {{"valve", 1}, {"position", 11}});
  EXPECT_EQ(reply["error"]["code"], -32602);
  // Searches the whole error object, so the test does not depend on which member carries the
  // reason.
  EXPECT_NE(reply["error"].dump().find("position must be 1 to 10"), std::string::npos) << reply;
  EXPECT_FALSE(reply.contains("result"));
  target.dialogOpen = true;
  target.calls.clear();
  // The station's refusal is still set, yet the code is -32000 and not -32602: an open dialog
  // refuses the request before the station is asked.
  EXPECT_EQ(call("station.volume.reset")["error"]["code"], -32000);
  EXPECT_TRUE(target.calls.empty());
}

TEST_F(Dispatch, FieldTextsAreCheckedWholeThenTypedInTheOrderOfTheirFields) {
  // Every field valid: typed 962, 963, 964, 965, 966, 967 whatever the order in the request,
  // named by their keys or by the older names.
  json reply = call("method.set", {{"description", "two\r\nlines"},
                                   {"pump", "1"},
                                   {"cycle", "10"},
                                   {"speedText", "2"},
                                   {"valve2Text", "3"},
                                   {"valve1", "4"}});
  ASSERT_TRUE(reply.contains("result")) << reply;
  // The order must come from the fields. The JSON object keeps its keys sorted, so simply walking
  // through it would give cycle, description, pump, speedText, valve1, valve2Text, that is 962,
  // 967, 966, 965, 963, 964.
  EXPECT_EQ(target.calls,
            (std::vector<std::string>{"set 962 10", "set 963 4", "set 964 3", "set 965 2",
                                      "set 966 1", "set 967 two\r\nlines"}));

  // One bad text refuses the whole request: nothing is typed.
  const std::pair<json, const char *> refused[] = {
      {{{"cycleText", "10"}, {"speedText", std::string(101, '1')}}, "longer than 100"},
      {{{"cycleText", "1\n0"}}, "line break"},
      {{{"cycleText", std::string("1\0", 2)}}, "zero"},
      {{{"description", "\u20ac"}}, "Latin-1"},
  };
  // The first case pairs a valid cycleText with a speedText one character over the limit, so an
  // empty record shows that all texts are checked before the first is typed. The text with the
  // zero is built with its length of 2; without it the string would end at the zero and be the
  // valid "1". The euro sign lies above U+00FF and has no Latin-1 byte.
  for (const auto &[params, why] : refused) {
    target.calls.clear();
    reply = call("method.set", params);
    EXPECT_EQ(reply["error"]["code"], -32602) << params;
    // The reason is expected in "data" as a string; get() throws if it is of another type.
    EXPECT_NE(reply["error"]["data"].get<std::string>().find(why), std::string::npos) << reply;
    EXPECT_TRUE(target.calls.empty()) << params;
  }

  // 100 characters fit; a Latin-1 character is one byte of the stored text.
  target.calls.clear();
  // The micro sign travels as two bytes of UTF-8 in the request and must reach the target as the
  // single byte B5.
  call("method.set", {{"cycleText", std::string(100, '9')}, {"description", "5 \u00b5l"}});
  EXPECT_EQ(target.calls,
            (std::vector<std::string>{"set 962 " + std::string(100, '9'), "set 967 5 \xb5l"}));
}

// The line is drawn between requests that change something and those that only ask: the first get
// -32000 whatever they would do, the second are answered as usual.
TEST_F(Dispatch, WhileADialogIsOpenChangesAreRefusedAndQuestionsAnswered) {
  target.dialogOpen = true;
  for (const char *method :
       {"run", "stop", "fast", "speed.next", "config.write", "rotation.start"}) {
    const json reply = call(method);
    EXPECT_EQ(reply["error"]["code"], -32000) << method;
    EXPECT_EQ(reply["error"]["message"], "Refused: a dialog is open");
  }
  // These two carry valid parameters, so the refusal comes from the dialog and not from the
  // parameter check.
  EXPECT_EQ(call("valve.step", {{"valve", 1}})["error"]["code"], -32000);
  EXPECT_EQ(call("method.set", {{"cycleText", "3"}})["error"]["code"], -32000);
  EXPECT_TRUE(target.calls.empty());

  // Still answered, so a client can see in dialog_open why its changes are refused.
  const json status = call("status");
  EXPECT_EQ(status["result"]["dialog_open"], true);
  EXPECT_TRUE(call("methods").contains("result"));
  EXPECT_TRUE(call("method.get").contains("result"));
  // Marks the session only and leaves the target alone, so the dialog does not stand in its way.
  EXPECT_EQ(call("subscribe")["result"], true);
}

TEST_F(Dispatch, StatusAndMethodsReportTheTargetsValuesAsUtf8) {
  // The values are given by position and have to follow the order of the state's fields. The name
  // is split after \xe4 because a hex escape takes in every hex digit that follows, and the "d" of
  // "dient" is one.
  target.state = {kRotatingByHand,
                  1,
                  "Gr\xe4"
                  "dient",
                  0.0,
                  2,
                  2.5,
                  2048,
                  2.5006,
                  kLeft,
                  kModePumpSpeed,
                  std::array<int, 2>{3, 10},
                  "simulated",
                  0x23A,
                  true};
  // Split for the same reason: "b", "f" and "e" would be read as part of the escape before them.
  target.state.notices = {{"Ventil \xfc"
                           "berpr\xfc"
                           "fen",
                           "2026-12-25T05:40:14Z", "warning"}};
  const json s = call("status")["result"];
  // Compared whole, so a member that is added, dropped or renamed fails too. Latin-1 bytes must
  // come out as Unicode: E4 in the name becomes U+00E4. The address 0x23A appears twice, as 570
  // and as "$23A".
  EXPECT_EQ(s, json::parse(R"({"state":"rotating","run_state":204,"slot":1,"name":"Gr\u00e4dient",
    "cycle_minutes":0.0,"run_minutes":0.0,"speed_index":2,"value":2.5,"dac_count":2048,"volts":2.5006,"direction":"left",
    "output_mode":"speed","valve_positions":[3,10],
    "card":{"kind":"simulated","address":570,"address_hex":"$23A","probe_ok":true},"dialog_open":false,
    "notices":[{"text":"Ventil \u00fcberpr\u00fcfen","time":"2026-12-25T05:40:14Z","severity":"warning"}]})"));

  target.list.current = 1;
  const json list = call("methods")["result"];
  // The list runs from the highest slot down while "number" counts up from 0, so with three
  // methods number = 2 - slot: slot 2 is number 0 and slot 0 is number 2. "current" at the top is
  // a slot, not a number.
  EXPECT_EQ(list, json::parse(R"({"current":1,"methods":[
    {"slot":2,"number":0,"name":"Rinse","current":false},
    {"slot":1,"number":1,"name":"Gradient","current":true},
    {"slot":0,"number":2,"name":"Wash","current":false}]})"));

  // Without parameters the working method is given, which belongs to no slot and therefore has a
  // null there; with a slot, the stored method of that slot.
  const json working = call("method.get")["result"];
  EXPECT_EQ(working["slot"], nullptr);
  EXPECT_EQ(working["speed"], "1.5,2.5");
  EXPECT_EQ(working["direction"], "right");
  EXPECT_EQ(call("method.get", {{"slot", 2}})["result"]["name"], "Rinse");
}

TEST_F(Dispatch, NotificationsRunButGetNoReplyAndSubscribeMarksTheSession) {
  // Goes to handle() directly because ask() would count the missing reply as a failure. A request
  // without an id is a notification: it is carried out, and even an unknown method, as in the next
  // line, gets no error back.
  EXPECT_FALSE(dispatcher.handle(R"({"jsonrpc":"2.0","method":"run"})", session));
  EXPECT_FALSE(dispatcher.handle(R"({"jsonrpc":"2.0","method":"nothing"})", session));
  EXPECT_EQ(target.calls, std::vector<std::string>{"run"});
  EXPECT_FALSE(session.subscribed);
  EXPECT_EQ(call("subscribe")["result"], true);
  EXPECT_TRUE(session.subscribed);
  // A string id comes back as the same string, just as the number 7 does elsewhere.
  EXPECT_EQ(ask(R"({"jsonrpc":"2.0","id":"s1","method":"status"})")["id"], "s1");
}

TEST_F(Dispatch, TheDialogsRequestsHandTheirTextsOverAsTheDialogsFieldsTakeThem) {
  // In the noted texts "-" stands for a field that was not given, as opposed to one given empty.
  // So ["3",null,"1",null,""] becomes "3 - 1 - " with nothing after the last space. By position
  // the working data's order is cycle, valve 1, valve 2, pump, speed. Spaces around a number stay
  // as typed, and an address may be a number or its "$" text: "$23A" arrives as 570.
  expectEachCalls({
      {"method.insert", {{"name", "Rinse"}}, "insert Rinse"},
      {"method.insert", json::array({""}), "insert "},
      {"method.insert", {{"name", "Sp\u00fcl 20 characters!"}}, "insert Sp\xfcl 20 characters!"},
      // The number as the Delete dialog's text: a whole number, or the text as typed.
      {"method.delete", {{"number", 2}}, "delete 2"},
      {"method.delete", {{"number", " 1"}}, "delete  1"},
      {"method.delete", json::array({"1 "}), "delete 1 "},
      {"method.delete", {{"number", -1}}, "delete -1"},
      {"calibration.set", {{"speed_factor", "2.5"}}, "calibration 2.5 -"},
      {"calibration.set", json::array({"0", "abc"}), "calibration 0 abc"},
      {"calibration.set", nullptr, "calibration - -"}, // OK with both texts as shown
      {"interface.set", {{"address", 0x282}}, "interface 642"},
      {"interface.set", {{"address", "$23A"}}, "interface 570"},
      {"working_data.set", {{"speedText", "1,2"}}, "working data - - - - 1,2"},
      {"working_data.set", json::array({"3", "0.5"}), "working data 3 0.5 - - -"},
      {"working_data.set", json::array({"3", nullptr, "1", nullptr, ""}), "working data 3 - 1 - "},
      {"working_data.set",
       {{"cycleText", "3"},
        {"valve1Text", "1"},
        {"valve2Text", "2"},
        {"pumpText", "4"},
        {"speedText", "5"}},
       "working data 3 1 2 4 5"},
  });

  const struct {
    const char *method;
    json params;
    // A piece of the reason, looked for anywhere in the error object.
    const char *why;
  } refused[] = {
      {"method.insert", nullptr, "give the name"},
      {"method.insert", {{"name", 5}}, "must be a string"},
      {"method.insert", {{"name", std::string(21, 'n')}}, "longer than 20"},
      {"method.insert", {{"name", "two\nlines"}}, "line break"},
      {"method.delete", nullptr, "give the number"},
      {"method.delete", {{"number", true}}, "integer or a text"},
      {"method.delete", {{"number", std::string(21, '1')}}, "longer than 20"},
      {"calibration.set", {{"speed_factor", 2.5}}, "must be a string"},
      {"calibration.set", {{"volume_factor", std::string(21, '1')}}, "longer than 20"},
      {"calibration.set", {{"speed", "2"}}, "unknown parameter"},
      {"interface.set", nullptr, "$222, $22A"},
      {"interface.set", {{"address", 0x300}}, "one of the list's"},
      {"interface.set", {{"address", "23A"}}, "one of the list's"},
      {"interface.set", {{"address", "$23a"}}, "one of the list's"},
      {"working_data.set", {{"description", "x"}}, "unknown parameter"},
      {"working_data.set",
       {{"cycleText", "1"}, {"speedText", std::string(101, '1')}},
       "longer than 100"},
      {"working_data.set", {{"pumpText", "1\r"}}, "line break"},
  };
  // The address texts must match exactly: "23A" lacks the "$" and "$23a" has a small letter, so
  // both are refused though "$23A" is taken. The lengths are one over their limits, 21 for 20 and
  // 101 for 100.
  for (const auto &r : refused) {
    // The table of valid requests above leaves its last operation in the record, so the first case
    // needs this as well.
    target.calls.clear();
    const json reply = call(r.method, r.params);
    EXPECT_EQ(reply["error"]["code"], -32602) << r.method << " " << r.params;
    EXPECT_NE(reply["error"].dump().find(r.why), std::string::npos) << reply;
    EXPECT_TRUE(target.calls.empty()) << r.method << " " << r.params;
  }
}

TEST_F(Dispatch, CalibrationAndInterfaceAnswerWithTheirDialogsValues) {
  // The factors are texts, not numbers, in the answer as in the request: "1.0000" keeps its zeros.
  EXPECT_EQ(call("calibration.get")["result"],
            json::parse(R"({"speed_factor":"1.0000","volume_factor":"2.5000","kept":[]})"));
  // Sets what the fake reports, to show that the answer to a change carries the list on to the
  // client.
  target.factors.kept = {"volume_factor"};
  EXPECT_EQ(call("calibration.set", {{"volume_factor", "0"}})["result"]["kept"],
            json::parse(R"(["volume_factor"])"));

  const json shown = call("interface.get")["result"];
  EXPECT_EQ(shown["address"], 570);
  EXPECT_EQ(shown["address_hex"], "$23A");
  EXPECT_EQ(shown["probe_ok"], true);
  // The next line reads the entry at index 7, so a shorter list has to end the test here.
  ASSERT_EQ(shown["addresses"].size(), 8u);
  EXPECT_EQ(shown["addresses"][7], json::parse(R"({"address":650,"address_hex":"$28A"})"));
  EXPECT_FALSE(shown.contains("answered"));
  // The answer has three states: true, false when the card did not respond, and null while that is
  // not yet known.
  target.card.answered = false;
  EXPECT_EQ(call("interface.set", {{"address", "$28A"}})["result"]["answered"], false);
  target.card.answered.reset(); // a network card answers later
  EXPECT_EQ(call("interface.set", {{"address", "$28A"}})["result"]["answered"], nullptr);

  // A box of the operation is the request's error.
  target.failure = RemoteFailure{"Too many methods", std::nullopt};
  // Compared whole: with no second value in the failure, the error holds its code and message and
  // no other member.
  const json full = call("method.insert", {{"name", "X"}});
  EXPECT_EQ(full["error"], json::parse(R"({"code":-32000,"message":"Too many methods"})"));

  target.dialogOpen = true;
  target.calls.clear();
  // Sent without parameters on purpose. "method.insert" without a name is otherwise a -32602, so
  // -32000 shows that the dialog is looked at before the parameters.
  for (const char *method :
       {"method.insert", "method.delete", "calibration.set", "interface.set", "working_data.set"})
    EXPECT_EQ(call(method)["error"]["code"], -32000) << method;
  EXPECT_TRUE(target.calls.empty());
  EXPECT_TRUE(call("calibration.get").contains("result"));
  EXPECT_TRUE(call("interface.get").contains("result"));
}

// The operations hear who asks, so the record can name it; the page's token goes to the
// folder's socket only, never to the broker or a page.
TEST_F(Dispatch, TheSessionNamesWhoAsksAndOnlyTheLocalSocketGetsThePagesAddress) {
  target.page = "http://127.0.0.1:1/?token=ab";
  // The transport sets both names in the session; the dispatcher has to pass them to the target
  // with the operation.
  session.by = "mqtt";
  session.claimedBy = "ada";
  call("run");
  EXPECT_EQ(target.by, "mqtt");
  EXPECT_EQ(target.claimedBy, "ada");
  session.by = "web";
  // The session lives on between the calls, so the old name would otherwise still be sent. The
  // check for "" below shows that an empty name replaces the earlier one in the target.
  session.claimedBy.clear();
  call("run");
  EXPECT_EQ(target.by, "web");
  EXPECT_EQ(target.claimedBy, "");
  // The target does have a page address here, so the refusal comes from the session, which is not
  // marked local.
  EXPECT_EQ(call("web.url")["error"]["code"], -32000);
  session.local = true;
  EXPECT_EQ(call("web.url")["result"], "http://127.0.0.1:1/?token=ab");
}

} // namespace
} // namespace tavelor
