#include "remote/mqtt_bridge.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <string_view>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "remote/mosquitto_library.h"

namespace tavelor {

namespace {

constexpr int kKeepAliveSeconds = 30;
// One turn of the loop waits on the socket this long at most; publishing from another thread
// and the disconnect at the end wake it at once, so it only paces the keep-alive.
constexpr int kLoopTimeoutMs = 1000;
constexpr const char *kOfflineStatus = R"({"state":"offline"})";
constexpr const char *kOnline = "online";
constexpr const char *kOffline = "offline";
// A connection closed this soon after it was made, twice in a row, with the broker there to
// take the next: another client is joining with our client id, and each takes the other's
// place (a broker that speaks MQTT 5 may say so outright).
constexpr auto kShortLived = std::chrono::seconds(5);

// MOSQ_ERR_ERRNO leaves the reason in errno, read at once after the failed call.
std::string errorText(int rc, int error) {
  std::string why =
      rc == MOSQ_ERR_ERRNO ? std::strerror(error) : mosquittoCalls().mosquitto_strerror(rc);
  if (!why.empty() && why.back() == '.')
    why.pop_back();
  return why;
}

// A 3.1.1 broker answers an MQTT 5 CONNECT with its own "unacceptable protocol version".
bool refusesMqtt5(int rc) {
  return rc == MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION || rc == CONNACK_REFUSED_PROTOCOL_VERSION;
}

std::string readString(const mosquitto_property *properties, int identifier) {
  char *value = nullptr;
  if (!mosquittoCalls().mosquitto_property_read_string(properties, identifier, &value, false) ||
      !value)
    return {};
  std::string text = value;
  std::free(value);
  return text;
}

std::string readBinary(const mosquitto_property *properties, int identifier) {
  void *value = nullptr;
  std::uint16_t length = 0;
  if (!mosquittoCalls().mosquitto_property_read_binary(properties, identifier, &value, &length,
                                                       false) ||
      !value)
    return {};
  std::string bytes(static_cast<const char *>(value), length);
  std::free(value);
  return bytes;
}

// The value of the first user property named `name`; empty when there is none.
std::string readUserProperty(const mosquitto_property *properties, std::string_view name) {
  char *key = nullptr;
  char *value = nullptr;
  const auto readPair = mosquittoCalls().mosquitto_property_read_string_pair;
  for (const mosquitto_property *p =
           readPair(properties, MQTT_PROP_USER_PROPERTY, &key, &value, false);
       p; p = readPair(p, MQTT_PROP_USER_PROPERTY, &key, &value, true)) {
    const bool found = key && value && name == key;
    std::string text = found ? value : "";
    std::free(key);
    std::free(value);
    key = value = nullptr;
    if (found)
      return text;
  }
  return {};
}

} // namespace

MqttBridge::MqttBridge(MqttOptions options, std::optional<MqttCredentials> credentials,
                       Report report)
    : options_(std::move(options)), credentials_(std::move(credentials)),
      report_(std::move(report)) {
  clientId_ = "tavelor-" + options_.station;
  const std::string base = options_.prefix + "/" + options_.station + "/";
  availabilityTopic_ = base + "availability";
  statusTopic_ = base + "status";
  eventTopic_ = base + "event";
  cmdTopic_ = base + "cmd";
  replyTopic_ = base + "reply";
  alarmsTopic_ = base + "alarms";
}

const std::string &MqttBridge::topic(const char *leaf) const {
  const std::string name = leaf;
  if (name == "availability")
    return availabilityTopic_;
  if (name == "event")
    return eventTopic_;
  if (name == "cmd")
    return cmdTopic_;
  if (name == "reply")
    return replyTopic_;
  if (name == "alarms")
    return alarmsTopic_;
  return statusTopic_;
}

std::string MqttBridge::start(CommandHandler onCommand) {
  if (started_)
    return "the MQTT bridge runs already";
  std::string why;
  if (!loadMosquitto(why))
    return why;
  onCommand_ = std::move(onCommand);
  client_ = mosquittoCalls().mosquitto_new(clientId_.c_str(), true, this);
  if (!client_)
    return "MQTT: cannot make a client";
  mosquittoCalls().mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
  mosquittoCalls().mosquitto_connect_v5_callback_set(client_, &MqttBridge::onConnect);
  mosquittoCalls().mosquitto_disconnect_v5_callback_set(client_, &MqttBridge::onDisconnect);
  mosquittoCalls().mosquitto_publish_v5_callback_set(client_, &MqttBridge::onPublish);
  mosquittoCalls().mosquitto_message_v5_callback_set(client_, &MqttBridge::onMessage);
  mosquittoCalls().mosquitto_subscribe_v5_callback_set(client_, &MqttBridge::onSubscribe);
  mosquittoCalls().mosquitto_threaded_set(client_,
                                          true); // publishing from other threads wakes the loop

  int rc = mosquittoCalls().mosquitto_will_set(
      client_, availabilityTopic_.c_str(),
      static_cast<int>(std::char_traits<char>::length(kOffline)), kOffline, 1, true);
  if (rc == MOSQ_ERR_SUCCESS && credentials_)
    rc = mosquittoCalls().mosquitto_username_pw_set(client_, credentials_->username.c_str(),
                                                    credentials_->password.c_str());
  credentials_.reset(); // libmosquitto keeps its own copy for reconnecting
  if (rc == MOSQ_ERR_SUCCESS && options_.tls) {
    const char *caFile = options_.caFile.empty() ? nullptr : options_.caFile.c_str();
    const char *caPath = caFile ? nullptr : "/etc/ssl/certs";
    rc = mosquittoCalls().mosquitto_tls_set(
        client_, caFile, caPath, options_.certFile.empty() ? nullptr : options_.certFile.c_str(),
        options_.keyFile.empty() ? nullptr : options_.keyFile.c_str(), nullptr);
  }
  if (rc != MOSQ_ERR_SUCCESS)
    return "MQTT: " + errorText(rc, errno);

  // Even the first connection is made on the network thread: resolving the broker's name may
  // take long, and must not hold up the program's start.
  network_ = std::thread([this] { run(); });
  started_ = true;
  return {};
}

MqttBridge::~MqttBridge() {
  if (!client_)
    return;
  if (started_) {
    {
      std::lock_guard lock(mutex_);
      // Behind every event still queued, so that a client hears the program's last events
      // (its stop, its exit) before it hears that it is gone.
      outbox_.push({statusTopic_, kOfflineStatus, true, {}});
      outbox_.push({availabilityTopic_, kOffline, true, {}});
      closing_ = true;
      closeBy_ = std::chrono::steady_clock::now() + closeLimit_;
      drainLocked();
    }
    wake_.notify_all();
    network_.join();
  }
  mosquittoCalls().mosquitto_destroy(client_);
}

// On the network thread, while closing: the disconnect once everything queued is acknowledged;
// true when the loop is to end.
bool MqttBridge::closeDone() {
  std::lock_guard lock(mutex_);
  if (!closing_)
    return false;
  if (!connected_ || std::chrono::steady_clock::now() > closeBy_)
    return true;
  if (!disconnectSent_ && outbox_.size() == 0 && handedOver_ == 0) {
    disconnectSent_ = true;
    mosquittoCalls().mosquitto_disconnect(client_);
  }
  return false;
}

void MqttBridge::run() {
  bool open = false;
  bool attempted = false;
  for (;;) {
    if (closeDone())
      return;
    if (!open) {
      const int rc =
          attempted ? mosquittoCalls().mosquitto_reconnect_async(client_)
                    : mosquittoCalls().mosquitto_connect_async(client_, options_.host.c_str(),
                                                               options_.port, kKeepAliveSeconds);
      attempted = true;
      if (rc == MOSQ_ERR_SUCCESS) {
        open = true;
        continue;
      }
      reportFailure(rc, errno);
      waitBeforeRetry();
      continue;
    }
    const int rc = mosquittoCalls().mosquitto_loop(client_, kLoopTimeoutMs, 1);
    if (rc == MOSQ_ERR_SUCCESS)
      continue;
    const int error = errno;
    open = false;
    {
      std::lock_guard lock(mutex_);
      if (closing_)
        return;
      if (protocolFallback_) {
        // The broker speaks 3.1.1 only: the next attempt, at once, speaks it too.
        protocolFallback_ = false;
        protocol_ = kMqtt311;
        mosquittoCalls().mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION,
                                              MQTT_PROTOCOL_V311);
        continue;
      }
    }
    // A lost connection and a refusal are told by the callbacks; anything else (TLS, protocol)
    // only here, once until the next success.
    if (rc != MOSQ_ERR_NO_CONN && rc != MOSQ_ERR_CONN_LOST && rc != MOSQ_ERR_CONN_REFUSED)
      reportFailure(rc, error);
    waitBeforeRetry();
  }
}

void MqttBridge::reportFailure(int rc, int error) {
  std::lock_guard lock(mutex_);
  // After "lost the broker" a refused connection while it is away tells nothing new.
  if (rc == lastFailure_ || (rc == MOSQ_ERR_ERRNO && lossReported_))
    return;
  lastFailure_ = rc;
  report_("MQTT: " + options_.host + ":" + std::to_string(options_.port) + ": " +
          errorText(rc, error) + "; trying again in the background");
}

void MqttBridge::waitBeforeRetry() {
  std::unique_lock lock(mutex_);
  if (takenOver_) {
    // Each return of ours would push the other client out in turn: as seldom as we retry.
    takenOver_ = false;
    retryDelay_ = std::chrono::seconds(kMaxReconnectDelaySeconds);
  }
  wake_.wait_for(lock, retryDelay_, [this] { return closing_; });
  retryDelay_ = std::min(retryDelay_ * 2, std::chrono::seconds(kMaxReconnectDelaySeconds));
}

std::chrono::seconds MqttBridge::retryDelay() const {
  std::lock_guard lock(mutex_);
  return takenOver_ ? std::chrono::seconds(kMaxReconnectDelaySeconds) : retryDelay_;
}

void MqttBridge::publishStatus(std::string json) {
  std::lock_guard lock(mutex_);
  if (closing_)
    return;
  status_ = std::move(json);
  statusUnsent_ = true;
  if (connected_)
    publishStatusLocked();
}

void MqttBridge::publishAlarms(std::string json) {
  setRetained(alarmsTopic_, alarms_, std::move(json));
}

void MqttBridge::setRetained(const std::string &topic, Retained &retained, std::string json) {
  std::lock_guard lock(mutex_);
  if (closing_)
    return;
  retained.payload = std::move(json);
  retained.unsent = true;
  if (connected_)
    publishRetainedLocked(topic, retained);
}

void MqttBridge::publishRetainedLocked(const std::string &topic, Retained &retained) {
  if (!retained.payload || !retained.unsent)
    return;
  retained.unsent = !publishLocked({topic, *retained.payload, true, {}});
}

void MqttBridge::publishEvent(std::string json) {
  std::lock_guard lock(mutex_);
  outbox_.push({eventTopic_, std::move(json), false, {}});
  drainLocked();
}

void MqttBridge::publishReply(std::string json, const Request &to) {
  std::lock_guard lock(mutex_);
  // A Response Topic is MQTT 5's alone; a 3.1.1 client has the shared topic.
  const bool own =
      !to.responseTopic.empty() && protocol_ == kMqtt5 &&
      mosquittoCalls().mosquitto_pub_topic_check(to.responseTopic.c_str()) == MOSQ_ERR_SUCCESS;
  outbox_.push({own ? to.responseTopic : replyTopic_, std::move(json), false,
                own ? to.correlation : std::string()});
  drainLocked();
}

std::uint64_t MqttBridge::eventsLost() const {
  std::lock_guard lock(mutex_);
  return outbox_.droppedTotal();
}

bool MqttBridge::publishLocked(const OutboxMessage &message) {
  mosquitto_property *properties = nullptr;
  if (!message.correlation.empty())
    mosquittoCalls().mosquitto_property_add_binary(
        &properties, MQTT_PROP_CORRELATION_DATA, message.correlation.data(),
        static_cast<std::uint16_t>(message.correlation.size()));
  const int rc = mosquittoCalls().mosquitto_publish_v5(
      client_, nullptr, message.topic.c_str(), static_cast<int>(message.payload.size()),
      message.payload.data(), 1, message.retain, properties);
  mosquittoCalls().mosquitto_property_free_all(&properties);
  if (rc != MOSQ_ERR_SUCCESS)
    return false;
  ++handedOver_;
  return true;
}

void MqttBridge::publishStatusLocked() {
  if (!status_ || !statusUnsent_)
    return;
  statusUnsent_ = !publishLocked({statusTopic_, *status_, true, {}});
}

void MqttBridge::drainLocked() {
  if (!connected_ || !client_)
    return;
  while (handedOver_ < kMaxHandedOver) {
    auto message = outbox_.pop(eventTopic_);
    if (!message)
      return;
    if (!publishLocked(*message))
      return; // the connection just went; what is left waits for the next one
  }
}

void MqttBridge::onConnect(mosquitto *client, void *self, int rc, int, const mosquitto_property *) {
  auto *bridge = static_cast<MqttBridge *>(self);
  if (rc != 0) {
    std::lock_guard lock(bridge->mutex_);
    if (refusesMqtt5(rc) && bridge->protocol_ == kMqtt5) {
      bridge->protocolFallback_ = true;
      return;
    }
    if (rc != bridge->lastRefusal_)
      bridge->report_("MQTT: the broker refused the connection: " +
                      std::string(bridge->protocol_ == kMqtt5
                                      ? mosquittoCalls().mosquitto_reason_string(rc)
                                      : mosquittoCalls().mosquitto_connack_string(rc)));
    bridge->lastRefusal_ = rc;
    return;
  }
  if (bridge->options_.commands) {
    // Exactly once from the broker; under MQTT 5 a retained command shows its flag even when it
    // arrives live, and our own clearing of one does not come back.
    const int options =
        bridge->protocol_ == kMqtt5 ? MQTT_SUB_OPT_NO_LOCAL | MQTT_SUB_OPT_RETAIN_AS_PUBLISHED : 0;
    int mid = -1;
    mosquittoCalls().mosquitto_subscribe_v5(client, &mid, bridge->cmdTopic_.c_str(), 2, options,
                                            nullptr);
    bridge->cmdSubscription_ = mid;
  }
  if (bridge->onLab_)
    for (const char *leaf : {"/+/status", "/+/availability"})
      mosquittoCalls().mosquitto_subscribe_v5(
          client, nullptr, (bridge->options_.prefix + leaf).c_str(), 1, 0, nullptr);
  std::lock_guard lock(bridge->mutex_);
  if (bridge->lossReported_)
    bridge->report_("MQTT: connected to " + bridge->options_.host + " again");
  bridge->lastRefusal_ = 0;
  bridge->lastFailure_ = 0;
  bridge->retryDelay_ = std::chrono::seconds(1);
  bridge->lossReported_ = false;
  bridge->handedOver_ = 0;
  bridge->connected_ = true;
  bridge->connectedAt_ = std::chrono::steady_clock::now();
  bridge->statusUnsent_ = true;
  bridge->publishLocked({bridge->availabilityTopic_, kOnline, true, {}});
  bridge->publishStatusLocked();
  bridge->alarms_.unsent = true;
  bridge->publishRetainedLocked(bridge->alarmsTopic_, bridge->alarms_);
  bridge->drainLocked();
  ++bridge->connections_;
}

void MqttBridge::onDisconnect(mosquitto *, void *self, int rc, const mosquitto_property *) {
  auto *bridge = static_cast<MqttBridge *>(self);
  std::lock_guard lock(bridge->mutex_);
  const bool wasConnected = bridge->connected_.exchange(false);
  bridge->takingCommands_ = false;
  if (rc == 0 || !wasConnected)
    return;
  const bool shortLived = std::chrono::steady_clock::now() - bridge->connectedAt_ < kShortLived;
  const bool suspected = shortLived && bridge->shortLivedBefore_;
  bridge->shortLivedBefore_ = shortLived;
  if (rc == MQTT_RC_SESSION_TAKEN_OVER || suspected) {
    bridge->takenOver_ = true;
    if (!bridge->takeoverReported_)
      bridge->report_("MQTT: " +
                      std::string(rc == MQTT_RC_SESSION_TAKEN_OVER
                                      ? "another client joined the broker as "
                                      : "the broker keeps closing the connection "
                                        "at once: another client may be joining as ") +
                      bridge->clientId_ + "; trying again every " +
                      std::to_string(kMaxReconnectDelaySeconds) + " s");
    bridge->takeoverReported_ = true;
    return;
  }
  if (!bridge->lossReported_) {
    bridge->report_("MQTT: lost the broker " + bridge->options_.host + "; events wait (at most " +
                    std::to_string(kOutboxCapacity) + ") while it reconnects");
    bridge->lossReported_ = true;
  }
}

void MqttBridge::onPublish(mosquitto *, void *self, int, int, const mosquitto_property *) {
  auto *bridge = static_cast<MqttBridge *>(self);
  std::lock_guard lock(bridge->mutex_);
  if (bridge->handedOver_ > 0)
    --bridge->handedOver_;
  bridge->drainLocked();
}

void MqttBridge::onSubscribe(mosquitto *, void *self, int mid, int count, const int *granted,
                             const mosquitto_property *) {
  // 0x80 and up in place of a QoS: the broker refused the subscription (its access list, say).
  auto *bridge = static_cast<MqttBridge *>(self);
  if (mid != bridge->cmdSubscription_)
    return; // the lab's topics: a refusal leaves the lab empty, and the commands as they are
  if (count > 0 && granted[0] <= 2)
    bridge->takingCommands_ = true;
  else
    bridge->report_("MQTT: the broker refused the subscription to " + bridge->cmdTopic_);
}

void MqttBridge::dropRetainedCommand(const mosquitto_message &message) {
  report_("MQTT: did not run a retained command on " + std::string(message.topic) +
          " (a command is never kept for later); clearing it on the broker");
  // The broker's access list may not let the station write there; then the message stays, and
  // is told again at each connection, never run.
  std::lock_guard lock(mutex_);
  if (connected_)
    publishLocked({message.topic, {}, true, {}});
}

void MqttBridge::onMessage(mosquitto *, void *self, const mosquitto_message *message,
                           const mosquitto_property *properties) {
  auto *bridge = static_cast<MqttBridge *>(self);
  if (bridge->onLab_ && bridge->cmdTopic_ != message->topic) {
    bridge->onLab_(message->topic, message->payload
                                       ? std::string(static_cast<const char *>(message->payload),
                                                     static_cast<std::size_t>(message->payloadlen))
                                       : std::string());
    return;
  }
  // An empty message is how a retained one is cleared, ours or another client's.
  if (!bridge->options_.commands || !bridge->onCommand_ || !message->payload ||
      message->payloadlen <= 0 || bridge->cmdTopic_ != message->topic)
    return;
  if (message->retain) {
    bridge->dropRetainedCommand(*message);
    return;
  }
  bridge->onCommand_({std::string(static_cast<const char *>(message->payload),
                                  static_cast<std::size_t>(message->payloadlen)),
                      readString(properties, MQTT_PROP_RESPONSE_TOPIC),
                      readBinary(properties, MQTT_PROP_CORRELATION_DATA),
                      readUserProperty(properties, "by")});
}

} // namespace tavelor
