// A station that joins a broker and then waits to be killed, for the test of the last will:
//   mqtt_station URL STATION CREDENTIALS
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "remote/mqtt_bridge.h"

int main(int argc, char **argv) {
  if (argc != 4)
    return 2;
  const std::vector<std::string> args{"--mqtt", argv[1], "--station", argv[2]};
  tavelor::MqttOptions options;
  for (std::size_t i = 0; i < args.size(); i += tavelor::takeMqttOption(args, i, options).used) {
  }
  const auto credentials = tavelor::readMqttCredentials(argv[3]);
  tavelor::MqttBridge bridge(options, credentials.credentials, [](const std::string &line) {
    std::fprintf(stderr, "%s\n", line.c_str());
  });
  if (!bridge.start({}).empty())
    return 1;
  bridge.publishStatus(R"({"state":"stopped"})");
  for (;;)
    ::pause();
}
