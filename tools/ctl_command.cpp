/*
 * Carries one command line of tavelor-ctl through to its exit code. runCtl has parseCtlArguments
 * turn the arguments into a request, opens the connection, sends the request as one line of
 * JSON-RPC and waits for the reply with its id; printCtlResult then prints it, or for watch a
 * second loop prints events until the connection ends. The setting, queue and alarm commands are
 * parsed and printed by their own functions, tried in turn, each giving nothing for a command that
 * is not its own.
 */
#include "ctl_command.h"

#include <cstdio>
#include <ostream>

#include "ctl_alarm_commands.h"
#include "ctl_client.h"
#include "ctl_queue_commands.h"
#include "ctl_setting_commands.h"
#include "model/latin1_text.h"
#include "model/message_text.h"
#include "model/run_names.h"
#include "remote/line_reader.h"

namespace tavelor {

using nlohmann::json;

namespace {

// A method's text by its key or its older name; sent by its key.
const char *fieldKey(const std::string &name) {
  // Null means that the name is no field, which parseCtlArguments turns into its error with the
  // list of fields.
  const MethodTextKey *key = methodTextNamed(name);
  return key ? key->key.data() : nullptr;
}

std::optional<long> wholeNumber(const std::string &text) {
  // At most six digits, so stol can neither fail nor overflow; a sign is refused, and "007" gives
  // 7.
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return std::stol(text);
}

// A command without operands: the word typed and the request's method, which can differ, as for
// next and speed.next.
struct Simple {
  const char *word;
  const char *method;
};
constexpr Simple kSimple[] = {
    {"status", "status"},      {"methods", "methods"}, {"run", "run"},
    {"stop", "stop"},          {"next", "speed.next"}, {"fast", "fast"},
    {"write", "config.write"}, {"watch", "subscribe"}, {"reset-total", "station.volume.reset"},
    {"web-url", "web.url"},
};

// The station's commands on a valve: the valve (1 or 2) and a whole number.
struct ValveSetting {
  const char *word;
  const char *method;
  const char *key;
};
// The first number goes out as valve and the second under key: "position 1 3" sends {"valve": 1,
// "position": 3}.
constexpr ValveSetting kValveSettings[] = {
    {"position", "station.position.set", "position"},
    {"positions", "station.positions.set", "positions"},
};

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

void printStatus(const json &s, std::ostream &out) {
  // Here and below value() puts a default in place of an absent key, so a status that lacks one
  // prints 0, an empty text or "not ready" instead of failing.
  const json &card = s.value("card", json::object());
  char address[16];
  // Address 570 prints as 0x23A; eight hex digits, the prefix and the zero take 11 of the 16
  // characters.
  std::snprintf(address, sizeof address, "0x%X", card.value("address", 0));
  out << "state: " << s.value("state", "") << "\n"
      << "method: " << s.value("name", "") << " (slot " << s.value("slot", 0) << ")\n"
      << "elapsed: " << fixed(s.value("cycle_minutes", 0.0), 2) << " min\n"
      << "run: " << fixed(s.value("run_minutes", 0.0), 2) << " min\n"
      << "speed: entry " << s.value("speed_index", 0) << ", value " << s.value("value", 0.0)
      << ", DAC count " << s.value("dac_count", 0) << ", " << fixed(s.value("volts", 0.0), 3)
      << " V\n"
      << "direction: " << s.value("direction", "") << "\n"
      << "output mode: " << s.value("output_mode", "") << "\n";
  // Printed only as a pair; without the key the default is null, which is no array.
  const json &valves = s.value("valve_positions", json());
  if (valves.is_array() && valves.size() == 2)
    out << "valve positions: " << valves[0] << ", " << valves[1] << "\n";
  out << "card: " << card.value("kind", "") << " at " << address << ", "
      << (card.value("probe_ok", false) ? "answers" : "not ready") << "\n";
  if (s.value("dialog_open", false))
    out << "a dialog is open: commands are refused\n";
  printActiveAlarms(s, out);
}

// One event a line: as it came with --json, otherwise its time, its name and its fields.
void printEvent(const CtlRequest &request, const nlohmann::ordered_json &event, std::ostream &out) {
  if (request.json || !event.is_object()) {
    // endl flushes after each event, so a watch whose output goes to a pipe or a file shows it at
    // once.
    out << event.dump() << std::endl;
    return;
  }
  out << event.value("t", "-") << " " << event.value("event", "?");
  // t and event already head the line, and ms is left out. Texts print without JSON quotes, other
  // values as JSON.
  for (const auto &[key, value] : event.items())
    if (key != "t" && key != "ms" && key != "event")
      out << " " << key << "=" << (value.is_string() ? value.get<std::string>() : value.dump());
  out << std::endl;
}

} // namespace

// A terminal that speaks Latin-1 gives bytes that are no UTF-8: they are the bytes themselves.
std::optional<std::string> ctlOperandText(const std::string &arg) {
  // The single byte 0xE9 is no UTF-8 and is read as Latin-1 é; plain ASCII passes both tests
  // unchanged.
  if (!isUtf8(arg))
    return latin1ToUtf8(arg);
  // Valid UTF-8 can still hold what Latin-1 cannot, such as the euro sign; the set command refuses
  // that.
  if (!utf8ToLatin1(arg))
    return std::nullopt;
  return arg;
}

const char *ctlUsage() {
  // This text is not built from the tables above, so a command added there needs its lines here
  // too.
  return "usage: tavelor-ctl [--json] [--folder DIR] COMMAND\n"
         "commands:\n"
         "  status            the run state, the method and the outputs\n"
         "  methods           the methods, numbered as the Methods menu shows them\n"
         "  select N          make method N (as `methods` numbers it) the current one\n"
         "  set FIELD TEXT    type TEXT into a field: cycle, valve1, valve2, pump, speed,\n"
         "                    description\n"
         "  run | stop        start or stop the cycle\n"
         "  next | fast       next speed; full output (>>)\n"
         "  valve N           step valve 1 or 2\n"
         "  position N P      valve N stands at position P (as the station window sets it)\n"
         "  positions N C     valve N has C positions\n"
         "  reset-total       the total volume starts again from 0 (no question asked)\n"
         "  rotation start|stop\n"
         "                    the pump turns by hand, or stops\n"
         "  direction left|right\n"
         "                    the pump's direction\n"
         "  mode voltage|speed|volume\n"
         "                    the output mode of the Options menu\n"
         "  insert NAME       insert a copy of the method on screen as NAME\n"
         "  delete N          delete method N (as `methods` numbers it)\n"
         "  calibration [S V] the calibration factors, or set them (- keeps one as shown)\n"
         "  interface [ADDR]  the card's address and the list's, or pick ADDR (such as 23A)\n"
         "  working-data C V1 V2 P S\n"
         "                    cycle, valve 1, valve 2, pump times and speeds as Working data\n"
         "                    takes them (- keeps one as shown)\n"
         "  write             write the configuration file\n"
         "  watch             print the run record's events as they come\n"
         "  web-url           the address that opens the station's page (holds its token)\n"
         "  queue [show]      the run queue, its entries numbered from 1\n"
         "  queue add METHOD cycles K|minutes T|until-stopped [at TIME] [then next|stop]\n"
         "                    a method at the queue's end; TIME as 2027-03-28T06:00 (local)\n"
         "                    or with its offset (2027-03-28T06:00+02:00)\n"
         "  queue remove N | clear | start | pause | resume | skip\n"
         "  alarm [list]      the alarms: on or off, their limits, the active ones\n"
         "  alarm ack NAME    acknowledge the active alarm NAME\n"
         "  alarm on|off NAME turn the alarm NAME on or off\n"
         "  alarm limit NAME N\n"
         "                    the limit of valve_late (ms late) or volume (ml pumped)\n"
         "options:\n"
         "  --json            print the result as one JSON value (watch: one a line)\n"
         "  --folder DIR      the program of another folder (default: this one)\n"
         "  --station NAME    the station NAME run as a service (/run/tavelor/NAME)\n"
         "  --timeout S       wait S seconds for an answer (default 10)\n"
         "exit: 0 done, 1 refused, 2 usage or no program running there,\n"
         "      3 no answer in time\n";
}

CtlParse parseCtlArguments(const std::vector<std::string> &args) {
  // Options are taken out first, wherever they stand, then the words are matched. The result holds
  // either a request or an error, and with an error its status becomes the exit code.
  CtlRequest request;
  std::vector<std::string> words;
  bool optionsEnd = false;
  bool folderGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string &arg = args[i];
    // A lone "-" has one character and "-5" a digit after the dash, so both are kept as words;
    // calibration and working-data take "-" to keep a value.
    if (optionsEnd || arg.size() < 2 || arg[0] != '-' || (arg[1] >= '0' && arg[1] <= '9')) {
      words.push_back(arg);
    } else if (arg == "--") {
      optionsEnd = true;
    } else if (arg == "--json") {
      request.json = true;
    } else if (arg == "--help" || arg == "-h") {
      request.help = true;
    } else if (arg == "--version") {
      request.version = true;
    } else if (arg == "--timeout" || arg.rfind("--timeout=", 0) == 0) {
      // The value is the next argument or what follows the "=": "--timeout=30" without its first
      // 10 characters is 30. A missing next argument becomes an empty text, which is refused
      // below.
      const std::string value =
          arg == "--timeout" ? (i + 1 < args.size() ? args[++i] : "") : arg.substr(10);
      const auto seconds = wholeNumber(value);
      // The upper limit keeps runCtl's product in milliseconds, at most 3600000, well within an
      // int.
      if (!seconds || *seconds < 1 || *seconds > 3600)
        return {std::nullopt, "--timeout takes whole seconds from 1 to 3600"};
      request.timeoutSeconds = static_cast<int>(*seconds);
    } else if (arg == "--folder" || arg.rfind("--folder=", 0) == 0) {
      std::string value =
          arg == "--folder" ? (i + 1 < args.size() ? args[++i] : "") : arg.substr(9);
      if (value.empty())
        return {std::nullopt, "--folder needs a folder"};
      request.folder = value;
      // Remembers that the option was given, because the clash with --station is tested only after
      // all arguments are read.
      folderGiven = true;
    } else if (arg == "--station" || arg.rfind("--station=", 0) == 0) {
      std::string value =
          arg == "--station" ? (i + 1 < args.size() ? args[++i] : "") : arg.substr(10);
      if (value.empty())
        return {std::nullopt, "--station needs a station's name"};
      request.station = value;
    } else {
      return {std::nullopt, "unknown option " + messageText(arg, 80)};
    }
  }
  // Comes before the tests for a command and for the --folder clash, so help and version work
  // alone.
  if (request.help || request.version)
    return {request, {}};
  if (folderGiven && !request.station.empty())
    return {std::nullopt, "--folder and --station name two different programs: give one"};
  if (words.empty())
    return {std::nullopt, "no command given"};

  request.command = words[0];
  const std::size_t operands = words.size() - 1;
  // Empty when the number of operands fits; the branches below store it in error and read words[1]
  // and words[2] only then, so no index passes the end.
  auto expect = [&](std::size_t n) -> std::string {
    return operands == n ? ""
                         : request.command + " takes " + std::to_string(n) +
                               (n == 1 ? " operand" : " operands");
  };
  // An error is held here until the command has been looked up everywhere; a request.method that
  // is still empty is what marks an unknown command further down.
  std::string error;
  for (const Simple &s : kSimple)
    if (request.command == s.word) {
      request.method = s.method;
      error = expect(0);
    }
  if (request.command == "select") {
    request.method = "method.select";
    if ((error = expect(1)).empty()) {
      const auto n = wholeNumber(words[1]);
      if (!n)
        error = "select takes a method's number";
      else
        request.params = {{"number", *n}};
    }
  } else if (request.command == "valve") {
    request.method = "valve.step";
    if ((error = expect(1)).empty()) {
      const auto n = wholeNumber(words[1]);
      if (!n || (*n != 1 && *n != 2))
        error = "valve takes 1 or 2";
      else
        request.params = {{"valve", *n}};
    }
  }
  for (const ValveSetting &v : kValveSettings) {
    if (request.command != v.word)
      continue;
    request.method = v.method;
    if ((error = expect(2)).empty()) {
      const auto valve = wholeNumber(words[1]);
      const auto value = wholeNumber(words[2]);
      if (!valve || (*valve != 1 && *valve != 2))
        error = request.command + " takes valve 1 or 2";
      else if (!value)
        error = request.command + " takes a whole number";
      else
        request.params = {{"valve", *valve}, {v.key, *value}};
    }
  }
  if (request.command == "set") {
    request.method = "method.set";
    if ((error = expect(2)).empty()) {
      // A text outside Latin-1 is no mistake in the command's form: it returns at once with
      // kCtlRefused, so runCtl prints the reason without the usage text.
      const char *key = fieldKey(words[1]);
      const std::optional<std::string> text = ctlOperandText(words[2]);
      if (!key)
        error = "set: no field " + messageText(words[1], 80) +
                " (cycle, valve1, valve2, pump, speed, description)";
      else if (!text)
        return {std::nullopt, "set: the text holds a character outside Latin-1", kCtlRefused};
      else
        request.params = {{key, *text}};
    }
  }
  if (request.command == "mode") {
    request.method = "output_mode.set";
    if ((error = expect(1)).empty()) {
      const std::optional<OutputMode> mode = outputModeNamed(words[1]);
      if (!mode)
        error = "mode: no output mode " + messageText(words[1], 80) + " (voltage, speed, volume)";
      else
        request.params = {{"mode", outputModeName(*mode)}};
    }
  }
  // Each of the three parsers gets the request with the options filled in and answers nothing for
  // a foreign command. Otherwise its answer, request or error, is final. A command matched above
  // has its method set and never reaches them.
  if (request.method.empty())
    if (std::optional<CtlParse> setting = parseSettingCommand(words, request))
      return *setting;
  if (request.method.empty())
    if (std::optional<CtlParse> queue = parseQueueCommand(words, request))
      return *queue;
  if (request.method.empty())
    if (std::optional<CtlParse> alarm = parseAlarmCommand(words, request))
      return *alarm;
  if (request.method.empty())
    return {std::nullopt, "unknown command " + messageText(request.command, 80)};
  if (!error.empty())
    return {std::nullopt, error};
  return {request, {}};
}

int printCtlResult(const CtlRequest &request, const json &result, std::ostream &out,
                   std::ostream &err) {
  // With --json the result goes out as one line of JSON, before the printer of any command can see
  // it.
  if (request.json) {
    out << result.dump() << "\n";
    return kCtlOk;
  }
  if (const std::optional<int> code = printSettingResult(request, result, out, err))
    return *code;
  if (const std::optional<int> code = printQueueResult(request, result, out))
    return *code;
  if (const std::optional<int> code = printAlarmResult(request, result, out))
    return *code;
  if (request.command == "status") {
    printStatus(result, out);
  } else if (request.command == "web-url" && result.is_string()) {
    out << result.get<std::string>() << "\n";
  } else if (request.command == "methods") {
    for (const json &m : result.value("methods", json::array()))
      out << (m.value("current", false) ? "* " : "  ") << m.value("number", 0) << " - "
          << m.value("name", "") << "\n";
  }
  // The commands say nothing when they are done, like the keys.
  return kCtlOk;
}

int runCtl(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
  const CtlParse parsed = parseCtlArguments(args);
  if (!parsed.request) {
    err << "tavelor-ctl: " << parsed.error << "\n";
    if (parsed.status == kCtlUsage)
      err << ctlUsage();
    return parsed.status;
  }
  const CtlRequest &request = *parsed.request;
  if (request.help) {
    out << ctlUsage();
    return kCtlOk;
  }
  if (request.version) {
    out << "tavelor-ctl " << TAVELOR_VERSION << "\n";
    return kCtlOk;
  }

  CtlConnection connection;
  // A station's name, when set, decides where to connect; request.folder is then unused, as the
  // parser allows only one of the two options.
  if (std::string why = request.station.empty() ? connection.open(request.folder)
                                                : connection.openStation(request.station);
      !why.empty()) {
    err << "tavelor-ctl: " << why << "\n";
    return kCtlUsage;
  }
  // One connection carries one request, so a fixed id of 1 is enough to know its reply.
  json call{{"jsonrpc", "2.0"}, {"id", 1}, {"method", request.method}};
  if (!request.params.is_null())
    call["params"] = request.params;
  const std::string line = call.dump();
  // Measured on the dumped JSON, in which escapes can make a text longer than what was typed.
  if (line.size() > LineReader::kMaxLine) {
    err << "tavelor-ctl: the text is too long for one request (" << line.size()
        << " bytes; a request holds at most " << LineReader::kMaxLine << ")\n";
    return kCtlRefused;
  }
  if (!connection.send(line)) {
    err << "tavelor-ctl: the program closed the connection\n";
    return kCtlUsage;
  }
  // Replies answer by id; a watch's events come as notifications after its reply.
  for (;;) {
    const auto line = connection.receive(request.timeoutSeconds * 1000);
    if (!line) {
      err << "tavelor-ctl: "
          << (connection.timedOut()
                  ? "no answer from the program within " + std::to_string(request.timeoutSeconds) +
                        " s"
                  : std::string("the program closed the connection without an answer"))
          << "\n";
      return kCtlNoAnswer;
    }
    // With false as the third argument a line that is no JSON gives a discarded value instead of
    // an exception; it is no object, so the test below skips it.
    const json reply = json::parse(*line, nullptr, false);
    // Notifications have no id, and the null put in its place is not 1.
    if (!reply.is_object() || reply.value("id", json()) != 1)
      continue;
    if (const auto e = reply.find("error"); e != reply.end() && e->is_object()) {
      err << "tavelor-ctl: " << e->value("message", "refused");
      if (e->contains("data") && (*e)["data"].is_string())
        err << ": " << (*e)["data"].get<std::string>();
      err << "\n";
      return kCtlRefused;
    }
    if (request.method != "subscribe") {
      return printCtlResult(request, reply.value("result", json()), out, err);
    }
    // The reply to subscribe is not printed; it only ends the wait, and the events are read below.
    break;
  }
  for (;;) {
    // -1 waits without limit, as events may be far apart; --timeout counts only for the reply.
    const auto line = connection.receive(-1);
    if (!line)
      return kCtlOk; // the program has ended
    // In the record's order of keys, as the program wrote the event.
    const nlohmann::ordered_json message = nlohmann::ordered_json::parse(*line, nullptr, false);
    if (message.is_object() && message.value("method", "") == "event" && message.contains("params"))
      printEvent(request, message["params"], out);
  }
}

} // namespace tavelor
