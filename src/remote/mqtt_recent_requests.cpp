/*
 * Maps the SHA-256 of a request's bytes to the reply it got, in a queue ordered by time. A caller
 * asks replyTo first and, when it finds nothing, runs the request and hands the reply to remember.
 * Both drop expired entries first.
 */
#include "remote/mqtt_recent_requests.h"

#include <algorithm>

#include "model/sha256.h"
#include "remote/rpc_protocol.h"

namespace tavelor {

namespace {

// A reply worth keeping: one to a request with an id that the program did not refuse.
bool answersARequest(const std::string &reply) {
  // Parsing without exceptions: a reply that is not JSON fails the object test and is not kept.
  const rpc::Json json = rpc::Json::parse(reply, nullptr, false);
  if (!json.is_object() || !json.contains("id") || json["id"].is_null())
    return false;
  const auto error = json.find("error");
  return error == json.end() || !error->is_object() || error->value("code", 0) != rpc::kRefused;
}

} // namespace

// Stops at the first fresh entry, which relies on callers passing times that do not go backwards.
void MqttRecentRequests::forget(Clock::time_point now) {
  while (!entries_.empty() && now - entries_.front().at >= kKept)
    entries_.pop_front();
}

std::optional<std::string> MqttRecentRequests::replyTo(std::string_view payload,
                                                       Clock::time_point now) {
  forget(now);
  const auto digest = sha256(payload);
  // Searched from the back, so the newest of equal digests wins.
  const auto found = std::find_if(entries_.rbegin(), entries_.rend(),
                                  [&](const Entry &entry) { return entry.digest == digest; });
  if (found == entries_.rend())
    return std::nullopt;
  return found->reply;
}

void MqttRecentRequests::remember(std::string_view payload, std::string reply,
                                  Clock::time_point now) {
  forget(now);
  if (!answersARequest(reply))
    return;
  if (entries_.size() >= kCapacity)
    entries_.pop_front();
  entries_.push_back({sha256(payload), std::move(reply), now});
}

} // namespace tavelor
