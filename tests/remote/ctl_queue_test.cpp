// tavelor-ctl's queue commands as the requests they send, and the queue as they print it.
#include <gtest/gtest.h>

#include <sstream>

#include "ctl_command.h"

namespace tavelor {
namespace {

using nlohmann::json;

TEST(CtlQueue, EachQueueCommandIsItsRequestAndAWrongOneIsRefusedBeforeSending) {
  // People count entries from 1 as the queue prints them, while the request counts from 0: `remove
  // 2` sends index 1, and `remove 0` is refused since it has no entry. Minutes may be a fraction,
  // as 2.5 is, but cycles may not. An `at` without its time is refused too.
  const struct {
    std::vector<std::string> args;
    const char *method; // nullptr: refused
    json params;
  } cases[] = {
      {{"queue"}, "queue.get", nullptr},
      {{"queue", "show"}, "queue.get", nullptr},
      {{"queue", "add", "Sp\xC3\xBClen", "cycles", "3"},
       "queue.add",
       {{"method", "Sp\xC3\xBClen"}, {"cycles", 3}}},
      {{"queue", "add", "Standard", "minutes", "2.5", "at", "2027-03-28T06:00", "then", "stop"},
       "queue.add",
       {{"method", "Standard"},
        {"minutes", 2.5},
        {"start_at", "2027-03-28T06:00"},
        {"then", "stop"}}},
      {{"queue", "add", "Standard", "until-stopped"},
       "queue.add",
       {{"method", "Standard"}, {"until_stopped", true}}},
      {{"queue", "remove", "2"}, "queue.remove", {{"index", 1}}},
      {{"queue", "skip"}, "queue.skip", nullptr},
      {{"queue", "add", "Standard"}, nullptr, nullptr},
      {{"queue", "add", "Standard", "cycles", "2.5"}, nullptr, nullptr},
      {{"queue", "add", "Standard", "cycles", "3", "at"}, nullptr, nullptr},
      {{"queue", "add", "Standard", "hours", "3"}, nullptr, nullptr},
      {{"queue", "remove", "0"}, nullptr, nullptr},
      {{"queue", "start", "now"}, nullptr, nullptr},
      {{"queue", "stop"}, nullptr, nullptr},
  };
  for (const auto &c : cases) {
    const CtlParse parsed = parseCtlArguments(c.args);
    // Only a label for failures: the bare `queue` has no second word, so it is named by its first.
    const std::string what = c.args.size() > 1 ? c.args[1] : "queue";
    if (!c.method) {
      EXPECT_FALSE(parsed.request) << what;
      // Searching backwards from position 0 can match only at the start, so this checks that the
      // error begins with "queue: ".
      EXPECT_EQ(parsed.error.rfind("queue: ", 0), 0u) << parsed.error;
      continue;
    }
    ASSERT_TRUE(parsed.request) << what << ": " << parsed.error;
    EXPECT_EQ(parsed.request->method, c.method) << what;
    EXPECT_EQ(parsed.request->params, c.params) << what;
  }
}

TEST(CtlQueue, TheQueuePrintsWithThePresentEntryMarked) {
  // The request comes from the parser, so the printing is tested with what a real `queue` command
  // carries.
  const CtlParse parsed = parseCtlArguments({"queue"});
  ASSERT_TRUE(parsed.request);
  // `current` counts from 0, so 1 puts the star on the line numbered 2. The first entry has
  // neither `start_at` nor `then`, and its line ends after "1 cycle", in the singular.
  const json queue = json::parse(
      R"({"state": "waiting", "current": 1, "entries": [{"method": "Rinse", "cycles": 1},)"
      R"({"method": "Sample", "minutes": 90, "start_at": "2027-03-28T06:00", "then": "stop"}]})");
  std::ostringstream out, err;
  EXPECT_EQ(printCtlResult(*parsed.request, queue, out, err), kCtlOk);
  EXPECT_EQ(out.str(), "queue: waiting\n  1. Rinse, 1 cycle\n* 2. Sample, 90 min, at "
                       "2027-03-28T06:00, then stop\n");
}

} // namespace
} // namespace tavelor
