#pragma once
// The MQTT bridge's command-line options, for the programs' own argument parsing. Each option
// takes its value as "--opt VALUE" or "--opt=VALUE".
#include <optional>
#include <string>
#include <vector>

namespace tavelor {

struct MqttOptions {
  std::string url;                // empty: no bridge
  std::string host;               // from the URL
  int port = 1883;                // from the URL; 1883 for mqtt://, 8883 for mqtts://
  bool tls = false;               // mqtts://
  std::string caFile;             // --mqtt-cafile: the broker's certificate authority
  std::string certFile;           // --mqtt-cert: a TLS client certificate ...
  std::string keyFile;            // --mqtt-key: ... and its key
  std::string credentialsFile;    // --mqtt-credentials: "username:password" on one line
  std::string station;            // --station; empty until finishMqttOptions gives the default
  std::string prefix = "tavelor"; // --mqtt-prefix: the topics' first levels ("lab2/hplc")
  bool commands = false;          // --mqtt-commands
};

struct MqttOptionStep {
  std::size_t used = 0; // arguments taken from args[i] on; 0: args[i] is none of ours
  std::string error;    // a usage error, when not empty
};

// Takes the MQTT option at args[i], with its value.
MqttOptionStep takeMqttOption(const std::vector<std::string> &args, std::size_t i,
                              MqttOptions &options);
// After the last argument: checks that the options go together and gives the station its
// default, host name and folder name ("bench3-hplc"). Empty, or the usage error.
std::string finishMqttOptions(MqttOptions &options, const std::string &folder);
// The options' lines for a program's usage text.
const char *mqttUsage();

// A station name for a topic level and the client id: every byte but letters, digits, '_' and
// '-' becomes '_'.
std::string topicLevel(const std::string &name);
// Empty, or why `prefix` is not one or more such levels joined by '/'.
std::string prefixProblem(const std::string &prefix);

} // namespace tavelor
