/*
 * Turns command-line arguments into checked MQTT options in two phases. takeMqttOption is called
 * for one argument position at a time; it checks each value on its own and stores it, a URL also
 * as host, port and TLS flag. finishMqttOptions then runs once after the last argument, because
 * options may come in any order and rules between them can be judged only when all are in. Errors
 * travel as text, and an empty text means success.
 */
#include "remote/mqtt_options.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace tavelor {

namespace {

struct UrlParts {
  std::string host;
  int port = 0;
  bool tls = false;
};

bool isHostCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '_';
}

// Cuts the URL from the left: scheme, host, then port text. On failure `error` is set and nothing
// is returned; on success `error` is left alone.
std::optional<UrlParts> parseUrl(const std::string &url, std::string &error) {
  UrlParts parts;
  std::string rest;
  if (url.rfind("mqtt://", 0) == 0) {
    rest = url.substr(7);
    // The scheme's default port stands unless the URL has a port of its own, which replaces it at
    // the end.
    parts.port = 1883;
  } else if (url.rfind("mqtts://", 0) == 0) {
    rest = url.substr(8);
    parts.tls = true;
    parts.port = 8883;
  } else {
    error = "--mqtt takes mqtt://HOST[:PORT] or mqtts://HOST[:PORT]";
    return std::nullopt;
  }
  if (!rest.empty() && rest.back() == '/')
    rest.pop_back();
  // Tested before the host checks, whose messages quote the host: text in front of '@' may be a
  // secret, so this message repeats nothing of the URL.
  if (rest.find('@') != std::string::npos) {
    error = "--mqtt: credentials go in the file of --mqtt-credentials, never on the command line";
    return std::nullopt;
  }
  std::string portText;
  // The brackets keep the address's own colons apart from the port's: "[::1]:1884" gives host
  // "::1", leaves ":1884" and so port text "1884".
  if (!rest.empty() && rest[0] == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string::npos) {
      error = "--mqtt: an IPv6 address needs its closing ]";
      return std::nullopt;
    }
    parts.host = rest.substr(1, close - 1);
    if (parts.host.empty() ||
        parts.host.find_first_not_of("0123456789abcdefABCDEF:.") != std::string::npos) {
      error = "--mqtt: not an IPv6 address: " + parts.host;
      return std::nullopt;
    }
    rest = rest.substr(close + 1);
    if (!rest.empty() && rest[0] != ':') {
      error = "--mqtt: unexpected text after the address";
      return std::nullopt;
    }
    portText = rest.empty() ? "" : rest.substr(1);
    if (rest == ":")
      portText = ":"; // an empty port is refused below
  } else {
    const std::size_t colon = rest.find(':');
    parts.host = rest.substr(0, colon);
    // An empty port must not pass for an absent one: "lab:" gives the port text ":", which fails
    // the digit test, while "lab" gives none and keeps the default.
    if (colon != std::string::npos)
      portText = colon + 1 == rest.size() ? ":" : rest.substr(colon + 1);
    if (parts.host.empty() || !std::all_of(parts.host.begin(), parts.host.end(),
                                           [](char c) { return isHostCharacter(c); })) {
      error = "--mqtt: not a host name: " + parts.host;
      return std::nullopt;
    }
  }
  if (!portText.empty()) {
    // At most five digits, so strtol cannot overflow. "70000" passes here and fails the range;
    // text that is not a number becomes 0 and fails it too.
    const bool digits =
        portText.size() <= 5 && portText.find_first_not_of("0123456789") == std::string::npos;
    const long port = digits ? std::strtol(portText.c_str(), nullptr, 10) : 0;
    if (port < 1 || port > 65535) {
      error = "--mqtt: the port is a number from 1 to 65535";
      return std::nullopt;
    }
    parts.port = static_cast<int>(port);
  }
  return parts;
}

// Pairs an option's name with the field it fills, so that one loop serves all options with a
// value. The member pointer also tells which option needs a check of its own.
struct ValueOption {
  const char *name;
  std::string MqttOptions::*member;
};

constexpr std::array<ValueOption, 7> kValueOptions{{
    {"--mqtt", &MqttOptions::url},
    {"--mqtt-cafile", &MqttOptions::caFile},
    {"--mqtt-cert", &MqttOptions::certFile},
    {"--mqtt-key", &MqttOptions::keyFile},
    {"--mqtt-credentials", &MqttOptions::credentialsFile},
    {"--station", &MqttOptions::station},
    {"--mqtt-prefix", &MqttOptions::prefix},
}};

bool isLevelCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// What a topic level can never hold: its separator, the wildcards, control characters.
bool breaksTopic(const std::string &name) {
  return std::any_of(name.begin(), name.end(), [](char c) {
    return c == '/' || c == '+' || c == '#' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
}

} // namespace

// Works byte by byte, so the length stays and a two-byte UTF-8 letter becomes "__". Different
// names can end up equal: "lab 2" and "lab_2" both give "lab_2".
std::string topicLevel(const std::string &name) {
  std::string level = name;
  for (char &c : level)
    if (!isLevelCharacter(c))
      c = '_';
  return level;
}

std::string prefixProblem(const std::string &prefix) {
  std::size_t begin = 0;
  for (;;) {
    // Without another '/', find gives npos and min turns it into the end of the text. An empty
    // level is refused, which covers "", "/lab2", "lab2//hplc" and "lab2/", where the last level
    // begins at the very end.
    const std::size_t end = std::min(prefix.find('/', begin), prefix.size());
    if (end == begin ||
        !std::all_of(prefix.begin() + static_cast<std::ptrdiff_t>(begin),
                     prefix.begin() + static_cast<std::ptrdiff_t>(end), isLevelCharacter))
      return "--mqtt-prefix: topic levels of letters, digits, '_' and '-', joined by '/' "
             "(\"lab2/hplc\")";
    if (end == prefix.size())
      return {};
    begin = end + 1;
  }
}

// A refused value leaves `options` as it was, and a repeated option replaces the earlier value.
// `used` is set beside an error too, so zero still means the argument is not an MQTT option.
MqttOptionStep takeMqttOption(const std::vector<std::string> &args, std::size_t i,
                              MqttOptions &options) {
  const std::string &arg = args[i];
  if (arg == "--mqtt-commands") {
    options.commands = true;
    return {1, {}};
  }
  for (const ValueOption &option : kValueOptions) {
    const std::string name = option.name;
    std::string value;
    std::size_t used = 0;
    // The whole name must match, or the name with '=' behind it; a bare prefix test would let
    // "--mqtt" take "--mqtt-cert".
    if (arg == name) {
      if (i + 1 >= args.size())
        return {1, name + " needs a value"};
      value = args[i + 1];
      used = 2;
    } else if (arg.rfind(name + "=", 0) == 0) {
      value = arg.substr(name.size() + 1);
      used = 1;
    } else {
      continue;
    }
    if (value.empty())
      return {used, name + " needs a value"};
    // The derived fields are set only once the whole URL has parsed, so they agree with the URL
    // text stored below.
    if (option.member == &MqttOptions::url) {
      std::string error;
      const auto parts = parseUrl(value, error);
      if (!parts)
        return {used, error};
      options.host = parts->host;
      options.port = parts->port;
      options.tls = parts->tls;
    }
    // The test comes before topicLevel, which would otherwise quietly turn "lab/2" into "lab_2"
    // instead of reporting it.
    if (option.member == &MqttOptions::station) {
      if (breaksTopic(value))
        return {used, "--station: a name without '/', '+', '#' or control characters"};
      value = topicLevel(value);
    }
    if (option.member == &MqttOptions::prefix)
      if (std::string problem = prefixProblem(value); !problem.empty())
        return {used, problem};
    options.*option.member = value;
    return {used, {}};
  }
  return {0, {}};
}

std::string finishMqttOptions(MqttOptions &options, const std::string &folder) {
  const bool anyTls =
      !options.caFile.empty() || !options.certFile.empty() || !options.keyFile.empty();
  const bool anyOther = !options.credentialsFile.empty() || !options.station.empty() ||
                        options.commands || anyTls || options.prefix != MqttOptions{}.prefix;
  // Without a URL there is no bridge: fine when nothing else was asked for, an error when another
  // option would go unused.
  if (options.url.empty())
    return anyOther ? "the MQTT options need --mqtt URL" : "";
  if (anyTls && !options.tls)
    return "--mqtt-cafile, --mqtt-cert and --mqtt-key need an mqtts:// URL";
  // The two differ in emptiness exactly when one is given without the other.
  if (options.certFile.empty() != options.keyFile.empty())
    return "--mqtt-cert and --mqtt-key go together";
  // Any client of the broker could otherwise run the pump.
  if (options.commands && options.credentialsFile.empty() && options.certFile.empty())
    return "--mqtt-commands needs --mqtt-credentials FILE or a TLS client certificate "
           "(--mqtt-cert, --mqtt-key)";
  if (options.station.empty()) {
    char host[HOST_NAME_MAX + 1] = {};
    // The array starts zeroed and its last byte is held back, so the name stays terminated even if
    // gethostname cuts it short.
    if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0')
      std::snprintf(host, sizeof host, "%s", "localhost");
    std::error_code ignored;
    // Resolving first gives a folder such as "." its real name. With the error code the call
    // reports failure by an empty path, which ends as "root", as the folder "/" does.
    std::filesystem::path real = std::filesystem::weakly_canonical(folder, ignored);
    std::string name = real.filename().string();
    if (name.empty())
      name = "root";
    // The joined name is cleaned as a whole: host "bench3.local" and folder "hplc" give
    // "bench3_local-hplc".
    options.station = topicLevel(std::string(host) + "-" + name);
  }
  return {};
}

const char *mqttUsage() {
  return "  --mqtt URL           join an MQTT broker: mqtt://HOST[:PORT] or mqtts://HOST[:PORT]\n"
         "  --mqtt-cafile FILE   the certificate authority of an mqtts:// broker\n"
         "  --mqtt-cert FILE     a TLS client certificate (with --mqtt-key FILE, its key)\n"
         "  --mqtt-credentials FILE  a file, readable by its owner only, holding "
         "username:password\n"
         "  --mqtt-commands      take commands from PREFIX/STATION/cmd (needs credentials or a\n"
         "                       client certificate)\n"
         "  --station NAME       the station's name in the topics (default: host-folder)\n"
         "  --mqtt-prefix PREFIX the topics' first levels, a site or area (default: tavelor)\n";
}

} // namespace tavelor
