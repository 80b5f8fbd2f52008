// The dialogs' requests on the program's controller and station: the reply a script gets where
// the dialog would say nothing or show a box, and the run record's event of every change.
#include "remote/controller_requests_fixture.h"

#include <string>
#include <vector>

namespace tavelor {
namespace {

using nlohmann::json;

using DialogRequests = testing::ControllerRequests;

// A refused request has to leave both the method table and the record alone, so each refusal here
// is followed by a take() that must be empty and a look at lastIndex. One take() covers the events
// since the one before it, which is why the calls cannot be reordered freely.
TEST_F(DialogRequests, InsertAndDeleteSayWhyNothingChangedAndRecordWhatDid) {
  json reply = call("method.delete", {{"number", 0}});
  EXPECT_EQ(
      reply["error"],
      json::parse(
          R"({"code":-32000,"message":"Nothing deleted: the only method is never deleted"})"));
  reply = call("method.insert", {{"name", "Sp\u00fclen"}});
  EXPECT_EQ(reply["result"]["name"], "Sp\u00fclen") << reply;
  EXPECT_EQ(reply["result"]["slot"], 0);
  ASSERT_EQ(take(), std::vector<std::string>{"method"});

  // The number may come as text or as a JSON number. Text with a trailing space or no characters
  // is not a whole number, while "-1" is one and fails later, on the range 0 to 1.
  const std::pair<json, const char *> nothing[] = {
      {"1 ", "Nothing deleted: the number is not a whole number"},
      {"", "Nothing deleted: the number is not a whole number"},
      {2, "Nothing deleted: no method has the number 2 (the methods are 0 to 1)"},
      {"-1", "Nothing deleted: no method has the number -1 (the methods are 0 to 1)"},
  };
  for (const auto &[number, why] : nothing) {
    reply = call("method.delete", {{"number", number}});
    EXPECT_EQ(reply["error"]["code"], -32000) << number;
    EXPECT_EQ(reply["error"]["message"], why) << number;
    EXPECT_FALSE(reply["error"].contains("data"));
  }
  // Four refusals in a row recorded nothing, and lastIndex 1 means the two methods are both still
  // there.
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(table().lastIndex, 1);

  // A leading space is accepted, unlike the trailing one refused above.
  reply = call("method.delete", {{"number", " 1"}}); // the new method, shown last
  EXPECT_EQ(reply["result"]["name"], "Standard") << reply;
  ASSERT_EQ(take(), std::vector<std::string>{"method"});

  // With Standard these nine make ten methods, so lastIndex is 9 and the table is full. The take()
  // after the loop drops their events, so that the next one would show an event of the refused
  // insert alone.
  for (int i = 1; i <= 9; ++i)
    call("method.insert", {{"name", "M" + std::to_string(i)}});
  take();
  reply = call("method.insert", {{"name", "X"}});
  EXPECT_EQ(reply["error"], json::parse(R"({"code":-32000,"message":"Too many methods"})"));
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(table().lastIndex, 9);
}

TEST_F(DialogRequests, CalibrationRepliesWithTheFactorsInForceAndTheTextsItKept) {
  EXPECT_EQ(call("calibration.get")["result"],
            json::parse(R"({"speed_factor":"1.0000","volume_factor":"1.0000","kept":[]})"));
  // A text that is not taken does not fail the request: "0" leaves the volume factor at 1.0000 and
  // its name goes into kept, while 2.5 is put in force and comes back with four decimals.
  json reply = call("calibration.set", {{"speed_factor", "2.5"}, {"volume_factor", "0"}});
  EXPECT_EQ(reply["result"],
            json::parse(
                R"({"speed_factor":"2.5000","volume_factor":"1.0000","kept":["volume_factor"]})"));
  ASSERT_EQ(take(), std::vector<std::string>{"calibration"});
  reply = call("calibration.set", {{"speed_factor", "abc"}, {"volume_factor", "-3"}});
  EXPECT_EQ(reply["result"]["kept"], json::parse(R"(["speed_factor","volume_factor"])"));
  EXPECT_TRUE(take().empty()); // nothing changed
}

TEST_F(DialogRequests, TheAddressPickedIsInForceWithTheAnswerOfItsProbe) {
  json shown = call("interface.get")["result"];
  EXPECT_EQ(shown["address_hex"], "$23A");
  EXPECT_EQ(shown["probe_ok"], true);
  EXPECT_EQ(shown["addresses"][0]["address_hex"], "$222");

  // The address is accepted as "$" and hex digits here and as a plain number further down. It
  // comes into force even though nothing answers there, so the reply is a result with answered
  // false.
  json reply = call("interface.set", {{"address", "$282"}});
  EXPECT_EQ(reply["result"]["address"], 0x282) << reply;
  EXPECT_EQ(reply["result"]["answered"], false);
  EXPECT_EQ(reply["result"]["probe_ok"], false);
  // The order counts: the change of address is recorded before the outcome of its probe.
  EXPECT_EQ(take(), (std::vector<std::string>{"address", "interface"}));
  EXPECT_EQ(call("status")["result"]["card"]["address_hex"], "$282");

  reply = call("interface.set", {{"address", 0x23A}});
  EXPECT_EQ(reply["result"]["answered"], true);
  EXPECT_EQ(call("interface.get")["result"]["probe_ok"], true);
  take();
  // The same address again: no address event, the probe's is.
  call("interface.set", {{"address", 0x23A}});
  EXPECT_EQ(take(), std::vector<std::string>{"interface"});
}

TEST_F(DialogRequests, WorkingDataDuringACycleRecordsEachTextItChanged) {
  // The cycle has to be running before the texts are sent. What starting it recorded is then
  // dropped from both take() and lines, so that the edits found below come from the request.
  controller->menuCommand(id::kRun);
  take();
  lines.clear();
  const json reply = call("working_data.set", {{"valve1Text", "0.5"}, {"speedText", "1.5"}});
  ASSERT_TRUE(reply.contains("result")) << reply;
  station->record().flush();
  std::vector<std::string> edits;
  // Other events may stand among the lines, so the edits are picked out and reduced to field and
  // text, such as "valve1 0.5".
  for (const std::string &l : lines)
    if (const json e = json::parse(l); e["event"] == "edit")
      edits.push_back(e["field"].get<std::string>() + " " + e["text"].get<std::string>());
  // The speeds were 1.5 already: only valve 1 changed.
  EXPECT_EQ(edits, std::vector<std::string>{"valve1 0.5"});
  EXPECT_EQ(working().valve1Text.view(), "0.5");
}

} // namespace
} // namespace tavelor
