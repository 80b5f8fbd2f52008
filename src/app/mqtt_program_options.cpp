/*
 * Turns a table of broker options into command-line entries that share one callback body. Each
 * callback puts its option back into argument form and leaves the reading to takeMqttOption, which
 * fills the caller's mqtt or gives the error to show.
 */
#include "app/mqtt_program_options.h"

#include <string>

namespace tavelor {

namespace {

struct MqttEntry {
  const char *name;
  const char *valueName; // empty: a flag
  const char *help;
};

constexpr MqttEntry kEntries[] = {
    {"mqtt", "URL", "join the lab's broker at URL (mqtt://HOST[:PORT] or mqtts://...)"},
    {"mqtt-cafile", "FILE", "the broker's certificate authority, for mqtts://"},
    {"mqtt-cert", "FILE", "a TLS client certificate for the broker"},
    {"mqtt-key", "FILE", "the client certificate's key"},
    {"mqtt-credentials", "FILE", "username:password on one line, readable by its owner only"},
    {"station", "NAME", "the station's name in the topics (default: host and folder name)"},
    {"mqtt-prefix", "PREFIX", "the topics' first levels, a site or area (default: tavelor)"},
    {"mqtt-commands", "", "take requests from the broker (needs credentials or a certificate)"},
};

} // namespace

void addMqttOptions(std::vector<ProgramOption> &options, MqttOptions &mqtt) {
  for (const MqttEntry &entry : kEntries) {
    const std::string name = entry.name;
    // The flag test is the table's empty value name, the same sign the command-line parser goes
    // by.
    const bool flag = entry.valueName[0] == '\0';
    // name and flag are captured by copy because they end with this turn of the loop; mqtt is held
    // by reference and must outlive the entries.
    options.push_back({name, entry.valueName, entry.help,
                       [&mqtt, name, flag](const std::string &value) -> std::optional<std::string> {
                         // The parser has already split name from value: "--station=lab1" arrives
                         // as "lab1" and becomes {"--station", "lab1"} again, while
                         // "--mqtt-commands" stands alone.
                         std::vector<std::string> args{"--" + name};
                         if (!flag)
                           args.push_back(value);
                         const MqttOptionStep step = takeMqttOption(args, 0, mqtt);
                         if (!step.error.empty())
                           return step.error;
                         return std::nullopt;
                       }});
  }
}

} // namespace tavelor
