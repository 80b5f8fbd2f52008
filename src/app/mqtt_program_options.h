#pragma once
// The MQTT bridge's options as entries of a program's command line.
#include <vector>

#include "app/program_options.h"
#include "remote/mqtt_options.h"

namespace tavelor {

// --mqtt URL, --mqtt-cafile, --mqtt-cert, --mqtt-key, --mqtt-credentials FILE, --station NAME,
// --mqtt-prefix PREFIX and --mqtt-commands, filling `options` as they are read.
void addMqttOptions(std::vector<ProgramOption> &options, MqttOptions &mqtt);

} // namespace tavelor
