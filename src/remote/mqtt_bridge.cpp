#include "remote/mqtt_bridge.h"

#include <mosquitto.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <utility>

namespace tavelor {

namespace {

constexpr int kKeepAliveSeconds = 30;
// One turn of the loop waits on the socket this long at most; publishing from another thread
// and the disconnect at the end wake it at once, so it only paces the keep-alive.
constexpr int kLoopTimeoutMs = 1000;
constexpr const char *kOffline = R"({"state":"offline"})";

// libmosquitto's own start-up and clean-up, once for the process.
struct Library {
  Library() { mosquitto_lib_init(); }
  ~Library() { mosquitto_lib_cleanup(); }
};

// MOSQ_ERR_ERRNO leaves the reason in errno, read at once after the failed call.
std::string errorText(int rc, int error) {
  std::string why = rc == MOSQ_ERR_ERRNO ? std::strerror(error) : mosquitto_strerror(rc);
  if (!why.empty() && why.back() == '.')
    why.pop_back();
  return why;
}

} // namespace

MqttBridge::MqttBridge(MqttOptions options, std::optional<MqttCredentials> credentials, Report report)
    : options_(std::move(options)), credentials_(std::move(credentials)), report_(std::move(report)) {
  const std::string base = "tavelor/" + options_.station + "/";
  statusTopic_ = base + "status";
  eventTopic_ = base + "event";
  cmdTopic_ = base + "cmd";
  replyTopic_ = base + "reply";
}

const std::string &MqttBridge::topic(const char *leaf) const {
  const std::string name = leaf;
  if (name == "event")
    return eventTopic_;
  if (name == "cmd")
    return cmdTopic_;
  if (name == "reply")
    return replyTopic_;
  return statusTopic_;
}

std::string MqttBridge::start(CommandHandler onCommand) {
  static Library library;
  if (started_)
    return "the MQTT bridge runs already";
  onCommand_ = std::move(onCommand);
  client_ = mosquitto_new(nullptr, true, this);
  if (!client_)
    return "MQTT: cannot make a client";
  mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
  mosquitto_connect_callback_set(client_, &MqttBridge::onConnect);
  mosquitto_disconnect_callback_set(client_, &MqttBridge::onDisconnect);
  mosquitto_publish_callback_set(client_, &MqttBridge::onPublish);
  mosquitto_message_callback_set(client_, &MqttBridge::onMessage);
  mosquitto_subscribe_callback_set(client_, &MqttBridge::onSubscribe);
  mosquitto_threaded_set(client_, true); // publishing from other threads wakes the loop

  int rc = mosquitto_will_set(client_, statusTopic_.c_str(), static_cast<int>(std::char_traits<char>::length(kOffline)),
                              kOffline, 1, true);
  if (rc == MOSQ_ERR_SUCCESS && credentials_)
    rc = mosquitto_username_pw_set(client_, credentials_->username.c_str(), credentials_->password.c_str());
  credentials_.reset(); // libmosquitto keeps its own copy for reconnecting
  if (rc == MOSQ_ERR_SUCCESS && options_.tls) {
    const char *caFile = options_.caFile.empty() ? nullptr : options_.caFile.c_str();
    const char *caPath = caFile ? nullptr : "/etc/ssl/certs";
    rc = mosquitto_tls_set(client_, caFile, caPath, options_.certFile.empty() ? nullptr : options_.certFile.c_str(),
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
      if (connected_)
        mosquitto_publish(client_, nullptr, statusTopic_.c_str(),
                          static_cast<int>(std::char_traits<char>::length(kOffline)), kOffline, 1, true);
      closing_ = true;
      closeBy_ = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    }
    // Queued after the offline status, so the loop sends both before the socket closes.
    mosquitto_disconnect(client_);
    wake_.notify_all();
    network_.join();
  }
  mosquitto_destroy(client_);
}

void MqttBridge::run() {
  bool open = false;
  bool attempted = false;
  const auto closeDeadline = [this] {
    std::lock_guard lock(mutex_);
    return closing_ && (!connected_ || std::chrono::steady_clock::now() > closeBy_);
  };
  for (;;) {
    if (closeDeadline())
      return;
    if (!open) {
      const int rc = attempted ? mosquitto_reconnect_async(client_)
                               : mosquitto_connect_async(client_, options_.host.c_str(), options_.port, kKeepAliveSeconds);
      attempted = true;
      if (rc == MOSQ_ERR_SUCCESS) {
        open = true;
        continue;
      }
      reportFailure(rc, errno);
      waitBeforeRetry();
      continue;
    }
    const int rc = mosquitto_loop(client_, kLoopTimeoutMs, 1);
    if (rc == MOSQ_ERR_SUCCESS)
      continue;
    const int error = errno;
    open = false;
    {
      std::lock_guard lock(mutex_);
      if (closing_)
        return;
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
  report_("MQTT: " + options_.host + ":" + std::to_string(options_.port) + ": " + errorText(rc, error) +
          "; trying again in the background");
}

void MqttBridge::waitBeforeRetry() {
  std::unique_lock lock(mutex_);
  wake_.wait_for(lock, retryDelay_, [this] { return closing_; });
  retryDelay_ = std::min(retryDelay_ * 2, std::chrono::seconds(kMaxReconnectDelaySeconds));
}

void MqttBridge::publishStatus(std::string json) {
  std::lock_guard lock(mutex_);
  status_ = std::move(json);
  statusUnsent_ = true;
  if (connected_)
    publishStatusLocked();
}

void MqttBridge::publishEvent(std::string json) {
  std::lock_guard lock(mutex_);
  outbox_.push({eventTopic_, std::move(json)});
  drainLocked();
}

void MqttBridge::publishReply(std::string json) {
  std::lock_guard lock(mutex_);
  outbox_.push({replyTopic_, std::move(json)});
  drainLocked();
}

std::uint64_t MqttBridge::eventsLost() const {
  std::lock_guard lock(mutex_);
  return outbox_.droppedTotal();
}

void MqttBridge::publishStatusLocked() {
  if (!status_ || !statusUnsent_)
    return;
  const int rc = mosquitto_publish(client_, nullptr, statusTopic_.c_str(), static_cast<int>(status_->size()),
                                   status_->data(), 1, true);
  statusUnsent_ = rc != MOSQ_ERR_SUCCESS;
}

void MqttBridge::drainLocked() {
  if (!connected_ || !client_)
    return;
  while (handedOver_ < kMaxHandedOver) {
    auto message = outbox_.pop(eventTopic_);
    if (!message)
      return;
    int mid = 0;
    if (mosquitto_publish(client_, &mid, message->topic.c_str(), static_cast<int>(message->payload.size()),
                          message->payload.data(), 1, false) != MOSQ_ERR_SUCCESS)
      return; // the connection just went; what is left waits for the next one
    ++handedOver_;
  }
}

void MqttBridge::onConnect(mosquitto *client, void *self, int rc) {
  auto *bridge = static_cast<MqttBridge *>(self);
  if (rc != 0) {
    std::lock_guard lock(bridge->mutex_);
    if (rc != bridge->lastRefusal_)
      bridge->report_("MQTT: the broker refused the connection: " + std::string(mosquitto_connack_string(rc)));
    bridge->lastRefusal_ = rc;
    return;
  }
  if (bridge->options_.commands)
    mosquitto_subscribe(client, nullptr, bridge->cmdTopic_.c_str(), 1);
  std::lock_guard lock(bridge->mutex_);
  if (bridge->lossReported_)
    bridge->report_("MQTT: connected to " + bridge->options_.host + " again");
  bridge->lastRefusal_ = 0;
  bridge->lastFailure_ = 0;
  bridge->retryDelay_ = std::chrono::seconds(1);
  bridge->lossReported_ = false;
  bridge->handedOver_ = 0;
  bridge->connected_ = true;
  bridge->statusUnsent_ = true;
  bridge->publishStatusLocked();
  bridge->drainLocked();
  ++bridge->connections_;
}

void MqttBridge::onDisconnect(mosquitto *, void *self, int rc) {
  auto *bridge = static_cast<MqttBridge *>(self);
  std::lock_guard lock(bridge->mutex_);
  const bool wasConnected = bridge->connected_.exchange(false);
  bridge->takingCommands_ = false;
  if (rc != 0 && wasConnected && !bridge->lossReported_) {
    bridge->report_("MQTT: lost the broker " + bridge->options_.host + "; events wait (at most " +
                    std::to_string(kOutboxCapacity) + ") while it reconnects");
    bridge->lossReported_ = true;
  }
}

void MqttBridge::onPublish(mosquitto *, void *self, int) {
  auto *bridge = static_cast<MqttBridge *>(self);
  std::lock_guard lock(bridge->mutex_);
  if (bridge->handedOver_ > 0)
    --bridge->handedOver_;
  bridge->drainLocked();
}

void MqttBridge::onSubscribe(mosquitto *, void *self, int, int count, const int *granted) {
  // 0x80 in place of a QoS: the broker refused the subscription (its access list, say).
  auto *bridge = static_cast<MqttBridge *>(self);
  if (count > 0 && granted[0] <= 2)
    bridge->takingCommands_ = true;
  else
    bridge->report_("MQTT: the broker refused the subscription to " + bridge->cmdTopic_);
}

void MqttBridge::onMessage(mosquitto *, void *self, const mosquitto_message *message) {
  auto *bridge = static_cast<MqttBridge *>(self);
  if (!bridge->options_.commands || !bridge->onCommand_ || !message->payload)
    return;
  bridge->onCommand_(std::string(static_cast<const char *>(message->payload), static_cast<std::size_t>(message->payloadlen)));
}

} // namespace tavelor
