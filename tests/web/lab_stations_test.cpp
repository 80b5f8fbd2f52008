/*
 * Feeds LabStations messages by hand, each a topic, a payload and a time, and reads the outcome
 * back from json() as an array of station rows. take() tells whether a message counted, so the
 * tests check both its answer and the rows that follow from it.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "web/lab_stations.h"

namespace tavelor {
namespace {

using nlohmann::json;

const LabStations::Clock::time_point kNoon =
    LabStations::Clock::from_time_t(1798200000); // 2026-12-25T12:00:00Z

TEST(LabStations, EachStationIsOneRowFromItsStatusAndAvailability) {
  LabStations lab("site/hall");
  EXPECT_TRUE(lab.take(
      "site/hall/b/status",
      R"({"state":"running","name":"Standard","cycle_minutes":2.5,"http_url":"http://10.0.0.2:8080/"})",
      kNoon));
  // Station a arrives after b and is still expected as row 0, so rows do not follow arrival order.
  EXPECT_TRUE(lab.take("site/hall/a/availability", "online", kNoon));
  EXPECT_TRUE(lab.take("site/hall/a/status",
                       R"({"state":"stopped","name":"Wash","cycle_minutes":0})", kNoon));
  const json rows = json::parse(lab.json());
  ASSERT_EQ(rows.size(), 2u);
  // Comparing the whole object also proves that no http_url key appears when the status had none.
  EXPECT_EQ(rows[0],
            json::parse(R"({"station":"a","state":"stopped","method":"Wash","cycle_minutes":0.0,
                                     "last_seen":"2026-12-25T12:00:00Z","online":true})"));
  EXPECT_EQ(rows[1]["state"], "running");
  EXPECT_EQ(rows[1]["http_url"], "http://10.0.0.2:8080/");

  // A killed station's last will.
  EXPECT_TRUE(lab.take("site/hall/b/availability", "offline", kNoon + std::chrono::seconds(5)));
  const json after = json::parse(lab.json());
  EXPECT_EQ(after[1]["online"], false);
  // The last status said "running"; going offline overrides it.
  EXPECT_EQ(after[1]["state"], "offline");
  EXPECT_EQ(after[1]["last_seen"], "2026-12-25T12:00:05Z");
}

TEST(LabStations, OtherTopicsClearedMessagesAndUnsafeLinksAreLeftOut) {
  LabStations lab("tavelor");
  // Wrong last part, wrong prefix, no station, a prefix that merely begins alike, and an empty
  // station name.
  for (const char *topic : {"tavelor/a/event", "tavelor/a/cmd", "other/a/status", "tavelor/status",
                            "tavelorx/a/status", "tavelor//status"})
    EXPECT_FALSE(lab.take(topic, R"({"state":"running"})", kNoon)) << topic;
  EXPECT_FALSE(lab.take("tavelor/a/status", "", kNoon));
  EXPECT_EQ(lab.json(), "[]");
  // The x delimiter is needed because the payload itself contains )" and would end a plain raw
  // string.
  EXPECT_TRUE(lab.take("tavelor/a/status",
                       R"x({"state":"running","http_url":"javascript:alert(1)"})x", kNoon));
  EXPECT_TRUE(lab.take("tavelor/c/status", "not json", kNoon));
  const json rows = json::parse(lab.json());
  EXPECT_FALSE(rows[0].contains("http_url"));
  EXPECT_EQ(rows[1]["state"], "unknown");
}

} // namespace
} // namespace tavelor
