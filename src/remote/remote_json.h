#pragma once
// The controller's values as JSON for the requests' results; stored texts go out as UTF-8.
#include <optional>
#include <string_view>

#include "model/run_names.h"
#include "remote/remote_target.h"
#include "remote/rpc_protocol.h"

namespace tavelor {

// The six texts by their keys (model/run_names.h), in the order of their edit fields'
// identifiers 962 .. 967.
struct RemoteFieldName {
  const MethodTextKey &key;
  RemoteField field;
  std::string RemoteMethodFields::*member;
};
extern const RemoteFieldName kRemoteFieldNames[6];

rpc::Json statusJson(const RemoteStatus &status, bool dialogOpen);
// The run queue as the status and queue.get give it.
rpc::Json queueJson(const QueueContents &queue);
rpc::Json methodListJson(const RemoteMethodList &list);
rpc::Json methodJson(const RemoteMethodFields &fields, std::optional<int> slot);
rpc::Json chartJson(const RemoteChart &chart);
// alarms
// An alarm for `alarm.get`: its setting and state; `active` alone for the status's list.
rpc::Json alarmJson(const RemoteAlarm &alarm);
rpc::Json activeAlarmsJson(const std::vector<RemoteAlarm> &active);

} // namespace tavelor
