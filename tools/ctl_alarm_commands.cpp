/*
 * Turns the words of an alarm command into a request, and its reply or a status back into text.
 * parseAlarmCommand checks the action and the number of operands and fills method and params on a
 * copy of the options; printAlarmResult and printActiveAlarms only read JSON, with a default for a
 * key that is absent. Both parseAlarmCommand and printAlarmResult give nothing for another
 * command, so the caller can try the next group.
 */
#include "ctl_alarm_commands.h"

#include <cstdlib>
#include <ostream>

#include "model/message_text.h"

namespace tavelor {

using nlohmann::json;

namespace {

CtlParse refused(std::string why) { return {std::nullopt, std::move(why)}; }

std::optional<double> limitOf(const std::string &text) {
  // strtod has to use up the whole text: "12x" stops after two characters and is refused. An empty
  // text is refused first, since there the end would match and give 0.
  if (text.empty() || text.size() > 16)
    return std::nullopt;
  char *end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size())
    return std::nullopt;
  return value;
}

std::string activeText(const json &alarm) {
  std::string text = alarm.value("name", "?");
  if (alarm.value("acknowledged", false))
    text += " (acknowledged)";
  return text;
}

} // namespace

std::optional<CtlParse> parseAlarmCommand(const std::vector<std::string> &words,
                                          const CtlRequest &options) {
  if (words.empty() || words[0] != "alarm")
    return std::nullopt;
  CtlRequest request = options;
  request.command = "alarm";
  const std::string action = words.size() > 1 ? words[1] : "list";
  // "alarm limit volume 500" has four words and so two operands; "alarm" alone counts as list with
  // none.
  const std::size_t operands = words.size() > 2 ? words.size() - 2 : 0;
  if (action == "list") {
    if (operands != 0)
      return refused("alarm list takes no operand");
    request.method = "alarm.get";
  } else if (action == "ack" || action == "on" || action == "off") {
    if (operands != 1)
      return refused("alarm " + action + " takes an alarm's name");
    request.method = action == "ack" ? "alarm.ack" : "alarm.set";
    request.params = {{"name", words[2]}};
    // On and off share alarm.set with limit and differ from it by the key they send, enabled
    // instead of limit.
    if (action != "ack")
      request.params["enabled"] = action == "on";
  } else if (action == "limit") {
    if (operands != 2)
      return refused("alarm limit takes an alarm's name and a number");
    const std::optional<double> limit = limitOf(words[3]);
    if (!limit)
      return refused("alarm limit: " + messageText(words[3], 80) + " is no number");
    request.method = "alarm.set";
    request.params = {{"name", words[2]}, {"limit", *limit}};
  } else {
    return refused("alarm: no action " + messageText(action, 80) + " (list, ack, on, off, limit)");
  }
  return CtlParse{request, {}};
}

std::optional<int> printAlarmResult(const CtlRequest &request, const json &result,
                                    std::ostream &out) {
  if (request.command != "alarm")
    return std::nullopt;
  for (const json &alarm : result.value("alarms", json::array())) {
    out << alarm.value("name", "?") << ": " << (alarm.value("enabled", false) ? "on" : "off");
    // The unit is what follows the six characters "limit_" in the key: limit_ms with 500 prints ",
    // limit 500 ms".
    for (const char *key : {"limit_ms", "limit_ml"})
      if (alarm.contains(key))
        out << ", limit " << alarm[key].dump() << " " << std::string(key).substr(6);
    if (alarm.value("active", false))
      out << ", active" << (alarm.value("acknowledged", false) ? ", acknowledged" : "") << ": "
          << alarm.value("text", "");
    out << "\n";
  }
  return kCtlOk;
}

void printActiveAlarms(const json &status, std::ostream &out) {
  // A status without the list gives null and prints nothing; an empty list prints "alarms: none".
  const json &alarms = status.value("alarms", json());
  if (!alarms.is_array())
    return;
  out << "alarms: ";
  if (alarms.empty())
    out << "none";
  for (std::size_t i = 0; i < alarms.size(); ++i)
    out << (i > 0 ? ", " : "") << activeText(alarms[i]);
  out << "\n";
}

} // namespace tavelor
