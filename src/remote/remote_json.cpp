/*
 * Turns the controller's plain structs into the JSON values that requests are answered with. The
 * functions build a fresh value from a const struct and share no state. statusJson is the widest:
 * it takes its nested parts from noticesJson, queueJson and activeAlarmsJson, while the method and
 * chart functions stand alone. Stored Latin-1 names, method texts and message box notices pass
 * through latin1ToUtf8, since JSON strings are UTF-8.
 */
#include "remote/remote_json.h"

#include "model/address_text.h"
#include "model/latin1_text.h"
#include "station/queue_file.h"

namespace tavelor {

using rpc::Json;

// The table below pairs keys with fields by index alone, so the build stops here if the first,
// fourth or last key comes to belong to another edit field.
static_assert(kMethodTextKeys[0].editId == static_cast<int>(RemoteField::Cycle) &&
              kMethodTextKeys[3].editId == static_cast<int>(RemoteField::Speed) &&
              kMethodTextKeys[5].editId == static_cast<int>(RemoteField::Description));

const RemoteFieldName kRemoteFieldNames[6] = {
    {kMethodTextKeys[0], RemoteField::Cycle, &RemoteMethodFields::cycleText},
    {kMethodTextKeys[1], RemoteField::Valve1, &RemoteMethodFields::valve1Text},
    {kMethodTextKeys[2], RemoteField::Valve2, &RemoteMethodFields::valve2Text},
    {kMethodTextKeys[3], RemoteField::Speed, &RemoteMethodFields::speedText},
    {kMethodTextKeys[4], RemoteField::Pump, &RemoteMethodFields::pumpText},
    {kMethodTextKeys[5], RemoteField::Description, &RemoteMethodFields::description},
};

namespace {

Json noticesJson(const std::vector<RemoteNotice> &notices) {
  // Starting from array() makes an empty list go out as [] and not as null.
  Json out = Json::array();
  for (const RemoteNotice &n : notices)
    out.push_back(Json{{"text", latin1ToUtf8(n.text)}, {"time", n.time}, {"severity", n.severity}});
  return out;
}

} // namespace

Json statusJson(const RemoteStatus &s, bool dialogOpen) {
  // Positions that are not kept go out as null, so valve_positions is present either way.
  Json valves = nullptr;
  if (s.valvePositions)
    valves = Json::array({(*s.valvePositions)[0], (*s.valvePositions)[1]});
  Json status{
      {"state", runStateName(s.runState)},
      {"run_state", s.runState},
      {"slot", s.slot},
      {"name", latin1ToUtf8(s.name)},
      {"cycle_minutes", s.elapsedMinutes},
      {"run_minutes", s.runMinutes},
      {"speed_index", s.speedIndex},
      {"value", s.value},
      {"dac_count", s.dacCount},
      {"volts", s.volts},
      {"direction", directionName(s.direction)},
      {"output_mode", outputModeName(s.outputMode)},
      {"valve_positions", std::move(valves)},
      {"card", Json{{"kind", s.cardKind},
                    {"address", s.cardAddress},
                    {"probe_ok", s.probeOk},
                    {"address_hex", addressText(static_cast<std::uint16_t>(s.cardAddress))}}},
      {"dialog_open", dialogOpen},
      {"notices", noticesJson(s.notices)},
  };
  // From here on the parts are optional: one that is not kept leaves its key out altogether.
  if (s.station) {
    const RemoteStationStatus &st = *s.station;
    Json notices = Json::array();
    for (const std::string &line : st.notices)
      notices.push_back(line);
    status["station"] =
        Json{{"rotating", st.rotating},
             {"cycle", st.cycle},
             {"run_volume_ml", st.runVolumeMl},
             {"total_volume_ml", st.totalVolumeMl},
             {"position_counts", Json::array({st.positionCounts[0], st.positionCounts[1]})},
             {"notices", std::move(notices)}};
  }
  if (!s.httpUrl.empty())
    status["http_url"] = s.httpUrl; // the lab's page links to the station's own
  if (s.queue)
    status["queue"] = queueJson(*s.queue);
  // alarms
  if (s.alarms)
    status["alarms"] = activeAlarmsJson(*s.alarms);
  return status;
}

Json methodListJson(const RemoteMethodList &list) {
  Json entries = Json::array();
  // With three names last is 2, so slot 2 gets number 0 and slot 0 gets number 2; with no names
  // last is -1 and the loop does not run.
  const int last = static_cast<int>(list.names.size()) - 1;
  // Listed as the Methods menu shows them: from the top, visible number 0 first.
  for (int slot = last; slot >= 0; --slot)
    entries.push_back(Json{{"slot", slot},
                           {"number", last - slot},
                           {"name", latin1ToUtf8(list.names[static_cast<std::size_t>(slot)])},
                           {"current", slot == list.current}});
  return Json{{"current", list.current}, {"methods", std::move(entries)}};
}

Json methodJson(const RemoteMethodFields &fields, std::optional<int> slot) {
  // A null slot stands for the working method.
  Json out{{"slot", slot ? Json(*slot) : Json(nullptr)},
           {"name", latin1ToUtf8(fields.name)},
           {"direction", directionName(fields.direction)},
           {"output_mode", outputModeName(fields.outputMode)}};
  // The texts go out under the same keys that method.set takes them by.
  for (const RemoteFieldName &f : kRemoteFieldNames)
    out[std::string(f.key.key)] = latin1ToUtf8(fields.*f.member);
  return out;
}

Json chartJson(const RemoteChart &c) {
  Json lines = Json::array();
  for (const auto &l : c.lines)
    lines.push_back(Json::array({l[0], l[1], l[2], l[3]}));
  return Json{{"rect", Json::array({c.left, c.top, c.right, c.bottom})},
              {"y1", c.y1},
              {"y2", c.y2},
              {"band_top", c.bandTop},
              {"cycle_minutes", c.cycleMinutes},
              {"lines", std::move(lines)}};
}

Json queueJson(const QueueContents &queue) {
  Json entries = Json::array();
  for (const QueueEntry &entry : queue.entries) {
    // Dumping with the replace handler turns bytes that are not valid UTF-8 into U+FFFD, and
    // parsing the result back gives a value that can be dumped again; the library's default
    // handler would throw on such bytes.
    Json e =
        Json::parse(queueEntryJson(entry).dump(-1, ' ', false, Json::error_handler_t::replace));
    // The instant a local start time stands for here, as the queue will meet it.
    if (entry.startInstant)
      e["start_utc"] = utcStampText(*entry.startInstant);
    entries.push_back(std::move(e));
  }
  return Json{{"state", queueStateName(queue.state)},
              {"current", queue.current},
              {"entries", std::move(entries)}};
}

// alarms
Json alarmJson(const RemoteAlarm &a) {
  Json out{{"name", a.name}, {"enabled", a.enabled}};
  // The limit's key names its unit: limitKey "limit_ms" with limit 500 adds "limit_ms": 500.0, the
  // same key without a value adds null, and an empty key adds nothing.
  if (!a.limitKey.empty())
    out[a.limitKey] = a.limit ? Json(*a.limit) : Json(nullptr);
  out["active"] = a.active;
  // These describe a raised alarm, so an inactive one goes out without them.
  if (a.active) {
    out["acknowledged"] = a.acknowledged;
    out["cause_gone"] = a.causeGone;
    out["text"] = a.text;
  }
  return out;
}

Json activeAlarmsJson(const std::vector<RemoteAlarm> &active) {
  // Nothing is filtered here: the caller passes the active alarms only.
  Json list = Json::array();
  for (const RemoteAlarm &a : active)
    list.push_back(Json{{"name", a.name},
                        {"text", a.text},
                        {"acknowledged", a.acknowledged},
                        {"cause_gone", a.causeGone}});
  return list;
}

} // namespace tavelor
