#pragma once
// A persistent MQTT subscriber of a station's topics (QoS 1, kept session), collecting what
// arrives; it reconnects on its own when the broker comes back. MQTT 3.1.1, or 5 when asked.
#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <cstdlib>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavelor::testing {

struct MqttMessage {
  std::string topic;
  std::string payload;
  bool retained = false;
  std::string correlation; // MQTT 5's Correlation Data
};

// How the watcher logs in: a user and password, or (with `ca`) a client certificate over TLS.
struct MqttLogin {
  std::string user, password;
  std::string ca, cert, key;
  bool mqtt5 = false;
};

class MqttWatcher {
public:
  MqttWatcher(int port, const std::string &topic, const char *user, const char *password,
              const char *id = "tavelor-test-watcher")
      : MqttWatcher(port, topic, MqttLogin{user, password, {}, {}, {}}, id) {}
  MqttWatcher(int port, const std::string &topic, const MqttLogin &login, const char *id)
      : topic_(topic) {
    mosquitto_lib_init();
    client_ = mosquitto_new(id, false, this);
    if (login.mqtt5)
      mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    if (login.ca.empty())
      mosquitto_username_pw_set(client_, login.user.c_str(), login.password.c_str());
    else
      mosquitto_tls_set(client_, login.ca.c_str(), nullptr, login.cert.c_str(), login.key.c_str(),
                        nullptr);
    mosquitto_connect_callback_set(client_, [](mosquitto *m, void *self, int rc) {
      if (rc == 0)
        mosquitto_subscribe(m, nullptr, static_cast<MqttWatcher *>(self)->topic_.c_str(), 1);
    });
    mosquitto_subscribe_callback_set(client_, [](mosquitto *, void *self, int, int, const int *) {
      ++static_cast<MqttWatcher *>(self)->subscriptions_;
    });
    mosquitto_message_v5_callback_set(client_, [](mosquitto *, void *self,
                                                  const mosquitto_message *m,
                                                  const mosquitto_property *properties) {
      auto *w = static_cast<MqttWatcher *>(self);
      void *data = nullptr;
      std::uint16_t length = 0;
      mosquitto_property_read_binary(properties, MQTT_PROP_CORRELATION_DATA, &data, &length, false);
      std::string correlation(data ? static_cast<const char *>(data) : "", length);
      std::free(data);
      std::lock_guard lock(w->mutex_);
      w->messages_.push_back({m->topic,
                              std::string(static_cast<const char *>(m->payload),
                                          static_cast<std::size_t>(m->payloadlen)),
                              m->retain, std::move(correlation)});
    });
    mosquitto_threaded_set(client_, true); // the test's thread publishes while the loop runs
    mosquitto_connect_async(client_, "127.0.0.1", port, 30);
    loop_ = std::thread([this] { run(); });
  }
  ~MqttWatcher() {
    mosquitto_disconnect(client_);
    stop_ = true;
    loop_.join();
    mosquitto_destroy(client_);
    mosquitto_lib_cleanup();
  }
  MqttWatcher(const MqttWatcher &) = delete;
  MqttWatcher &operator=(const MqttWatcher &) = delete;

  int subscriptions() const { return subscriptions_; }
  std::vector<MqttMessage> messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  std::vector<std::string> payloadsOn(const std::string &topic) const {
    std::vector<std::string> out;
    for (const MqttMessage &m : messages())
      if (m.topic == topic)
        out.push_back(m.payload);
    return out;
  }
  void publish(const std::string &topic, const std::string &payload, bool retain = false) {
    mosquitto_publish(client_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                      payload.data(), 1, retain);
  }
  // MQTT 5 only: a request that names where its reply goes.
  void publishRequest(const std::string &topic, const std::string &payload,
                      const std::string &responseTopic, const std::string &correlation) {
    mosquitto_property *properties = nullptr;
    mosquitto_property_add_string(&properties, MQTT_PROP_RESPONSE_TOPIC, responseTopic.c_str());
    mosquitto_property_add_binary(&properties, MQTT_PROP_CORRELATION_DATA, correlation.data(),
                                  static_cast<std::uint16_t>(correlation.size()));
    mosquitto_publish_v5(client_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                         payload.data(), 1, false, properties);
    mosquitto_property_free_all(&properties);
  }

  // MQTT 5 only: a message with user properties (name, value), in their order.
  void publishWithProperties(const std::string &topic, const std::string &payload,
                             const std::vector<std::pair<std::string, std::string>> &user) {
    mosquitto_property *properties = nullptr;
    for (const auto &[name, value] : user)
      mosquitto_property_add_string_pair(&properties, MQTT_PROP_USER_PROPERTY, name.c_str(),
                                         value.c_str());
    mosquitto_publish_v5(client_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                         payload.data(), 1, false, properties);
    mosquitto_property_free_all(&properties);
  }

private:
  // libmosquitto's own loop thread can only be stopped for sure by cancelling it, which may
  // leave one of its locks held as the client is destroyed; this loop ends on a flag.
  void run() {
    while (!stop_) {
      if (mosquitto_loop(client_, 50, 1) == MOSQ_ERR_SUCCESS)
        continue;
      for (int i = 0; i < 10 && !stop_; ++i) // the broker is away: again in 200 ms
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (!stop_)
        mosquitto_reconnect_async(client_);
    }
  }

  std::string topic_;
  mosquitto *client_ = nullptr;
  std::atomic<int> subscriptions_{0};
  mutable std::mutex mutex_;
  std::vector<MqttMessage> messages_;
  std::atomic<bool> stop_{false};
  std::thread loop_;
};

} // namespace tavelor::testing
