/*
 * Turns a command line that begins with `queue` into one request, and prints the queue found in
 * the answer. parseQueueCommand sorts the subcommands and hands `add` to parseAdd; it returns
 * nothing for another command, otherwise a CtlParse with either a request or an error and exit
 * status. The request starts as a copy of the options and takes the command word `queue`, by which
 * printQueueResult later picks its answers.
 */
#include "ctl_queue_commands.h"

#include <ostream>

#include "model/message_text.h"
#include "station/queue_file.h"

namespace tavelor {

using nlohmann::json;

namespace {

constexpr const char *kWords[][2] = {{"clear", "queue.clear"},
                                     {"start", "queue.start"},
                                     {"pause", "queue.pause"},
                                     {"resume", "queue.resume"},
                                     {"skip", "queue.skip"}};

CtlParse refused(std::string error) { return {std::nullopt, "queue: " + std::move(error)}; }

// METHOD cycles K | minutes T | until-stopped, then [at TIME] [then next|stop].
std::optional<CtlParse> parseAdd(const std::vector<std::string> &words, CtlRequest request) {
  if (words.size() < 4)
    return refused("add takes METHOD and cycles K, minutes T or until-stopped");
  const std::optional<std::string> method = ctlOperandText(words[2]);
  // The status is kCtlRefused, not the default kCtlUsage: the command is well formed, but the name
  // cannot be sent.
  if (!method)
    return CtlParse{std::nullopt, "queue: the name holds a character outside Latin-1", kCtlRefused};
  request.method = "queue.add";
  request.params = {{"method", *method}};
  std::size_t i = 3;
  const std::string &end = words[i];
  if (end == "until-stopped") {
    request.params["until_stopped"] = true;
    ++i;
  } else if ((end == "cycles" || end == "minutes") && i + 1 < words.size()) {
    const std::string &count = words[i + 1];
    std::size_t used = 0;
    double value = 0;
    try {
      value = std::stod(count, &used);
    } catch (...) {
      used = 0;
    }
    // stod stops quietly at the first odd character, so `5x` gives used 1 against size 2 and is
    // refused. An empty text throws and leaves 0 equal to 0, hence the second test.
    if (used != count.size() || count.empty())
      return refused(end + " takes a number, not " + messageText(count, 40));
    if (end == "cycles") {
      if (value != static_cast<double>(static_cast<long long>(value)))
        return refused("cycles takes a whole number");
      request.params["cycles"] = static_cast<long long>(value);
    } else {
      request.params["minutes"] = value;
    }
    i += 2;
  } else {
    return refused("add takes METHOD and cycles K, minutes T or until-stopped");
  }
  // Options come in pairs, from i = 5 after `cycles 3` or 4 after `until-stopped`. A last word
  // without a partner is refused before its name is looked at; a repeated option overwrites the
  // earlier value.
  for (; i < words.size(); i += 2) {
    if (i + 1 >= words.size())
      return refused(messageText(words[i], 40) + " takes a value");
    if (words[i] == "at")
      request.params["start_at"] = words[i + 1];
    else if (words[i] == "then")
      request.params["then"] = words[i + 1];
    else
      return refused("no option " + messageText(words[i], 40) + " (at TIME, then next|stop)");
  }
  return CtlParse{request, {}};
}

} // namespace

std::optional<CtlParse> parseQueueCommand(const std::vector<std::string> &words,
                                          const CtlRequest &options) {
  if (words.empty() || words[0] != "queue")
    return std::nullopt;
  CtlRequest request = options;
  request.command = "queue";
  if (words.size() == 1 || (words.size() == 2 && words[1] == "show")) {
    request.method = "queue.get";
    return CtlParse{request, {}};
  }
  for (const auto &w : kWords)
    if (words[1] == w[0]) {
      if (words.size() != 2)
        return refused(words[1] + " takes no operand");
      request.method = w[1];
      return CtlParse{request, {}};
    }
  if (words[1] == "remove") {
    std::size_t used = 0;
    long number = 0;
    try {
      number = words.size() == 3 ? std::stol(words[2], &used) : 0;
    } catch (...) {
      used = 0;
    }
    // The size test comes first, so words[2] is not read when absent. A number too large for long
    // throws and is refused here through used = 0.
    if (words.size() != 3 || used != words[2].size() || number < 1)
      return refused("remove takes an entry's number, from 1");
    request.method = "queue.remove";
    // The command line counts from 1, the request from 0: `remove 3` sends index 2.
    request.params = {{"index", number - 1}};
    return CtlParse{request, {}};
  }
  if (words[1] == "add")
    return parseAdd(words, request);
  return refused("no command " + messageText(words[1], 40) +
                 " (add, remove, clear, start, pause, resume, skip)");
}

std::optional<int> printQueueResult(const CtlRequest &request, const json &result,
                                    std::ostream &out) {
  if (request.command != "queue")
    return std::nullopt;
  out << "queue: " << result.value("state", "") << "\n";
  const json &entries = result.value("entries", json::array());
  const std::size_t current = result.value("current", std::size_t{0});
  // Without this test an idle queue would show the star at entry 1 whenever current is 0 or
  // absent.
  const bool marked = result.value("state", "") != "idle";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::string why;
    const std::optional<QueueEntry> entry = queueEntryOfJson(entries[i], why);
    out << (marked && i == current ? "* " : "  ")
        << (entry ? queueEntryLine(i, *entry)
                  : std::to_string(i + 1) + ". (not an entry: " + messageText(why) + ")")
        << "\n";
  }
  return kCtlOk;
}

} // namespace tavelor
