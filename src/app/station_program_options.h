#pragma once
// What every program that keeps a station takes on its command line besides its card: the way
// out at exit, the record's key, the alarms' program, the socket, the broker and the page.
#include <string>
#include <vector>

#include "app/program_options.h"
#include "remote/mqtt_options.h"
#include "remote/socket_options.h"
#include "web/web_options.h"

namespace tavelor {

struct StationProgramOptions {
  MqttOptions mqtt; // no URL: no bridge
  SocketOptions socket;
  WebOptions web;          // no address: no page
  bool safeOnExit = false; // --on-exit safe
  // --record-key FILE; empty: no seals.
  std::string recordKeyPath;
  std::string alarmCommand; // --alarm-command PROGRAM; empty: none
};

// --on-exit, --record-key, --alarm-command, then the socket's, the broker's and the page's
// options, in the order the help shows them.
void addStationOptions(std::vector<ProgramOption> &options, StationProgramOptions &station);

} // namespace tavelor
