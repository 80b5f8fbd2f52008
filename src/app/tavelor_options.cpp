#include "app/tavelor_options.h"

#include "app/alarm_command_option.h"
#include "app/http_program_options.h"
#include "app/modbus_card_options.h"
#include "app/mqtt_program_options.h"
#include "app/on_exit_option.h"
#include "app/record_key_option.h"
#include "app/socket_program_options.h"
#include "app/trace_option.h"

namespace tavelor {

ProgramInfo tavelorProgram(TavelorOptions &options) {
  ProgramInfo program{
      "tavelor",
      "Tavelor on the XLD-48 card's real I/O ports, or on a LabJack T7 or T4 over Modbus "
      "TCP, in the current folder's korvent.ini.",
      {{"card", "labjack:HOST[:PORT]",
        "drive a LabJack T7 or T4 at HOST (port 502 unless given) instead of the I/O ports",
        [&options](const std::string &value) -> std::optional<std::string> {
          options.card = value;
          return std::nullopt;
        }},
       {"card-lines", "D,R,V1,V2",
        "the LabJack's digital lines for direction, rotation, valve 1 and valve 2",
        [&options](const std::string &value) -> std::optional<std::string> {
          options.cardLines = value;
          return std::nullopt;
        }}}};
  addModbusCardOptions(program.options, options.modbus);
  program.options.push_back(traceOption(options.tracePath));
  program.options.push_back(onExitOption(options.safeOnExit));
  program.options.push_back(recordKeyOption(options.recordKeyPath));
  program.options.push_back(alarmCommandOption(options.alarmCommand));
  addSocketOptions(program.options, options.socket);
  addMqttOptions(program.options, options.mqtt);
  addHttpOptions(program.options, options.web);
  return program;
}

} // namespace tavelor
