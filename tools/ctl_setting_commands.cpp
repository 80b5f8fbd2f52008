/*
 * Turns the setting and dialog commands into requests, and prints the answers of `calibration` and
 * `interface`. parseSettingCommand compares the first word with the choices table, then with the
 * commands that take free operands. It checks the operand count before withTexts or hexAddress
 * reads them; a wrong count becomes a usage error, an unknown command becomes nothing.
 * printSettingResult goes by the command word stored in the request, so a get and a set share one
 * layout.
 */
#include "ctl_setting_commands.h"

#include <cctype>
#include <ostream>

#include "model/message_text.h"
#include "model/run_names.h"

namespace tavelor {

using nlohmann::json;

namespace {

struct Choice {
  std::string word;
  const char *method;
  json params;
};

// The menu items with a word each.
const std::vector<std::pair<std::string, std::vector<Choice>>> &choices() {
  // Both rotation words have a method of their own and carry null params; the direction words
  // share one method and differ in params.
  static const std::vector<std::pair<std::string, std::vector<Choice>>> table = {
      {"rotation", {{"start", "rotation.start", nullptr}, {"stop", "rotation.stop", nullptr}}},
      {"direction",
       {{directionName(kLeft), "direction.set", {{"direction", directionName(kLeft)}}},
        {directionName(kRight), "direction.set", {{"direction", directionName(kRight)}}}}},
  };
  return table;
}

// "$23A", "0x23A" or "23A": the card's address in hexadecimal, as the dialog's list shows it.
std::optional<int> hexAddress(std::string text) {
  // One prefix at most is removed: `$0x1` becomes `0x1` and fails at the x below.
  if (text.rfind('$', 0) == 0)
    text.erase(0, 1);
  else if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0)
    text.erase(0, 2);
  // Four digits reach at most FFFF, 65535, so with the digit test below stoi cannot throw. That
  // test also keeps out signs and blanks, which stoi would accept.
  if (text.empty() || text.size() > 4)
    return std::nullopt;
  for (const char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c)))
      return std::nullopt;
  // `23A` gives 2*256 + 3*16 + 10 = 570.
  return std::stoi(text, nullptr, 16);
}

CtlParse usage(std::string error) { return {std::nullopt, std::move(error)}; }
CtlParse latin1Refused(const std::string &command) {
  return {std::nullopt, command + ": the text holds a character outside Latin-1", kCtlRefused};
}

// The texts of a command, each as the request carries it; `keys[i]` names operand i, and
// "-" leaves a text as the dialog shows it where `dashKeeps` says so.
std::optional<CtlParse> withTexts(CtlRequest request, const std::vector<std::string> &operands,
                                  const std::vector<const char *> &keys, bool dashKeeps) {
  // Starting from an empty object keeps params an object even when every operand is a dash. The
  // caller must have checked that there are as many operands as keys, since operands[i] is read
  // unchecked.
  request.params = json::object();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // The key is left out altogether: `calibration - 2.5` sends volume_factor alone.
    if (dashKeeps && operands[i] == "-")
      continue;
    const std::optional<std::string> text = ctlOperandText(operands[i]);
    if (!text)
      return latin1Refused(request.command);
    request.params[keys[i]] = *text;
  }
  return CtlParse{request, {}};
}

} // namespace

std::optional<CtlParse> parseSettingCommand(const std::vector<std::string> &words,
                                            const CtlRequest &options) {
  CtlRequest request = options;
  request.command = words[0];
  const std::vector<std::string> operands(words.begin() + 1, words.end());
  const std::string &command = request.command;
  const auto takes = [&](const char *what) { return usage(command + " takes " + what); };

  for (const auto &[word, items] : choices()) {
    if (command != word)
      continue;
    std::string names;
    for (const Choice &c : items) {
      // The list grows along with the search, so after a loop without a match it is complete for
      // the message: `rotation takes start|stop`.
      names += (names.empty() ? "" : "|") + c.word;
      if (operands.size() == 1 && operands[0] == c.word) {
        request.method = c.method;
        request.params = c.params;
        return CtlParse{request, {}};
      }
    }
    return takes(names.c_str());
  }
  if (command == "insert" || command == "delete") {
    if (operands.size() != 1)
      return takes(command == "insert" ? "a name" : "a method's number");
    request.method = command == "insert" ? "method.insert" : "method.delete";
    // With dashKeeps false, a `-` is sent as an ordinary text. The number for `delete` also
    // travels as text and is not parsed here.
    return withTexts(request, operands, {command == "insert" ? "name" : "number"}, false);
  }
  if (command == "calibration") {
    if (operands.empty()) {
      request.method = "calibration.get";
      return CtlParse{request, {}};
    }
    if (operands.size() != 2)
      return takes("no operand, or the speed and the volume factor");
    request.method = "calibration.set";
    return withTexts(request, operands, {"speed_factor", "volume_factor"}, true);
  }
  if (command == "working-data") {
    if (operands.size() != 5)
      return takes("5 operands: cycle, valve 1, valve 2, pump times and speeds");
    request.method = "working_data.set";
    return withTexts(request, operands,
                     {"cycleText", "valve1Text", "valve2Text", "pumpText", "speedText"}, true);
  }
  if (command == "interface") {
    if (operands.empty()) {
      request.method = "interface.get";
      return CtlParse{request, {}};
    }
    const std::optional<int> address =
        operands.size() == 1 ? hexAddress(operands[0]) : std::nullopt;
    // Two or more operands end here as well, because they leave address empty just as a malformed
    // one does.
    if (!address)
      return takes("no operand, or a card address such as 23A");
    request.method = "interface.set";
    request.params = {{"address", *address}};
    return CtlParse{request, {}};
  }
  return std::nullopt;
}

std::optional<int> printSettingResult(const CtlRequest &request, const json &result,
                                      std::ostream &out, std::ostream &err) {
  if (request.command == "calibration") {
    out << "speed factor: " << result.value("speed_factor", "") << "\n"
        << "volume factor: " << result.value("volume_factor", "") << "\n";
    const json kept = result.value("kept", json::array());
    if (kept.empty())
      return kCtlOk;
    // The factors have already gone to out; the texts not taken go to err, and one of them is
    // enough to make the exit code kCtlRefused.
    for (const json &name : kept)
      err << "tavelor-ctl: calibration: the " << messageText(name.get<std::string>(), 40)
          << " text was not taken; the factor stays as it was\n";
    return kCtlRefused;
  }
  if (request.command == "interface") {
    // `answered` has three states: null for no answer yet, true or false. Where the key is absent,
    // probe_ok stands in, and without that either the line says `not ready`. The exit code stays
    // kCtlOk in each case.
    const json answered = result.value("answered", json(result.value("probe_ok", false)));
    out << "address: " << result.value("address_hex", "") << ", "
        << (answered.is_null()     ? "no answer yet"
            : answered.get<bool>() ? "answers"
                                   : "not ready")
        << "\n";
    if (request.method == "interface.get") {
      out << "addresses:";
      for (const json &a : result.value("addresses", json::array()))
        out << " " << a.value("address_hex", "");
      out << "\n";
    }
    return kCtlOk;
  }
  return std::nullopt;
}

} // namespace tavelor
