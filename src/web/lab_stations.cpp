/*
 * Keeps one row per station from MQTT messages and writes the rows out as JSON. take() checks the
 * topic, finds or makes the station's row and stamps it, then updates it from the availability
 * word or the status object. Both kinds set the online flag, so the last one to do so decides it.
 */
#include "web/lab_stations.h"

#include <ctime>

#include <nlohmann/json.hpp>

namespace tavelor {

namespace {

std::string utcText(LabStations::Clock::time_point when) {
  const std::time_t seconds = LabStations::Clock::to_time_t(when);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// A page's address as a link may take it: http or https, nothing that runs.
bool isPageUrl(const std::string &url) {
  return (url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0) &&
         url.find_first_of(" \"<>") == std::string::npos;
}

} // namespace

bool LabStations::take(std::string_view topic, std::string_view payload, Clock::time_point now) {
  // With prefix "lab", "lab/s1/status" gives station "s1" and leaf "status"; "lab2/s1/status"
  // fails at the slash, and "lab/s1/x/status" later, as its leaf is "x/status".
  if (topic.size() <= prefix_.size() + 1 || topic.substr(0, prefix_.size()) != prefix_ ||
      topic[prefix_.size()] != '/')
    return false;
  const std::string_view rest = topic.substr(prefix_.size() + 1);
  const auto slash = rest.find('/');
  if (slash == 0 || slash == std::string_view::npos)
    return false;
  const std::string station(rest.substr(0, slash));
  const std::string_view leaf = rest.substr(slash + 1);
  if ((leaf != "status" && leaf != "availability") || payload.empty())
    return false; // an empty message clears a retained one: nothing to show
  // At the limit only new stations are turned away; known ones keep updating.
  if (!rows_.count(station) && rows_.size() >= kMaxStations)
    return false;
  Row &row = rows_[station];
  row.lastSeen = utcText(now);
  if (leaf == "availability") {
    row.online = payload != "offline";
    if (!row.online)
      row.state = "offline";
    return true;
  }
  // With exceptions off, broken JSON gives a discarded value, which is no object: the row then
  // keeps its fields but has its new time.
  const auto status = nlohmann::json::parse(payload, nullptr, false);
  if (!status.is_object())
    return true;
  row.state = status.value("state", std::string("unknown"));
  row.online = row.state != "offline";
  row.method = status.value("name", std::string());
  const auto minutes = status.find("cycle_minutes");
  // Missing or not a number counts as 0.
  row.cycleMinutes = minutes != status.end() && minutes->is_number() ? minutes->get<double>() : 0;
  const std::string url = status.value("http_url", std::string());
  // A refused or missing address also clears the link held before.
  row.httpUrl = isPageUrl(url) ? url : std::string();
  return true;
}

std::string LabStations::json() const {
  nlohmann::json rows = nlohmann::json::array();
  for (const auto &[station, row] : rows_) {
    nlohmann::json r{{"station", station},        {"state", row.state},
                     {"method", row.method},      {"cycle_minutes", row.cycleMinutes},
                     {"last_seen", row.lastSeen}, {"online", row.online}};
    if (!row.httpUrl.empty())
      r["http_url"] = row.httpUrl;
    rows.push_back(std::move(r));
  }
  // Invalid UTF-8, say in a station's name, becomes a replacement character; the default handler
  // would throw.
  return rows.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace tavelor
