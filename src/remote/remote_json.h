#pragma once
// The controller's values as JSON for the requests' results; stored texts go out as UTF-8.
#include <optional>
#include <string_view>

#include "remote/remote_target.h"
#include "remote/rpc_protocol.h"

namespace tavelor {

const char *runStateName(RunState state);     // "running", "stopped", "rotating"
const char *directionName(Direction direction); // "left", "right"
const char *outputModeName(OutputMode mode);  // "output_voltage", "pump_speed", "volume_per_minute"
std::optional<Direction> directionNamed(std::string_view name);
std::optional<OutputMode> outputModeNamed(std::string_view name);

// The record's own names of the six texts ("cycleText" ... "description"), in the order of
// their edit fields' identifiers 962 .. 967.
struct RemoteFieldName {
  const char *key;
  RemoteField field;
  std::string RemoteMethodFields::*member;
};
extern const RemoteFieldName kRemoteFieldNames[6];

rpc::Json statusJson(const RemoteStatus &status, bool dialogOpen);
rpc::Json methodListJson(const RemoteMethodList &list);
rpc::Json methodJson(const RemoteMethodFields &fields, std::optional<int> slot);
rpc::Json chartJson(const RemoteChart &chart);

} // namespace tavelor
