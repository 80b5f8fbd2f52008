/*
 * Appends the options that station-keeping programs share to the caller's list, handing each
 * builder the field of `station` that it concerns.
 */
#include "app/station_program_options.h"

#include "app/alarm_command_option.h"
#include "app/http_program_options.h"
#include "app/mqtt_program_options.h"
#include "app/on_exit_option.h"
#include "app/record_key_option.h"
#include "app/socket_program_options.h"

namespace tavelor {

// Options already in the list stay ahead of these, so a program adds its own first.
void addStationOptions(std::vector<ProgramOption> &options, StationProgramOptions &station) {
  options.push_back(onExitOption(station.safeOnExit));
  options.push_back(recordKeyOption(station.recordKeyPath));
  options.push_back(alarmCommandOption(station.alarmCommand));
  addSocketOptions(options, station.socket);
  addMqttOptions(options, station.mqtt);
  addHttpOptions(options, station.web);
}

} // namespace tavelor
