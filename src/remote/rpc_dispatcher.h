#pragma once
// Turns one request line into calls of the RemoteTarget and one reply line. Pure: no sockets,
// no threads, no clock; the socket server and the MQTT bridge both feed it.
#include <optional>
#include <string>
#include <string_view>

#include "remote/remote_target.h"

namespace tavelor {

struct RpcSession {
  bool subscribed = false; // set by `subscribe`: record events go to this client from then on
  std::string by;          // who asks, as the record names it: "socket:<user>", "mqtt", "web"
  bool local = false;      // the folder's control socket: may ask for the page's address and token
  // The name a request's sender gave itself (the broker's `by` property), which nothing vouches
  // for: kept beside `by`, never as it.
  std::string claimedBy = {};
};

class RpcDispatcher {
public:
  explicit RpcDispatcher(RemoteTarget &target) : target_(target) {}

  // The reply line, without its "\n"; nothing for a notification (a request without an id).
  std::optional<std::string> handle(std::string_view line, RpcSession &session);
  // The `status` result as JSON text, as the MQTT bridge publishes it.
  std::string statusText() const;
  // alarms
  // The active alarms as JSON text, as the MQTT bridge publishes them.
  std::string activeAlarmsText() const;

private:
  RemoteTarget &target_;
};

} // namespace tavelor
