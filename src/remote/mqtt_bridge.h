#pragma once
// The station on the lab's MQTT broker: tavelor/<station>/status (retained, last will
// {"state":"offline"}), tavelor/<station>/event (each record event) and, when commands are
// taken, requests on tavelor/<station>/cmd answered on tavelor/<station>/reply.
//
// The network loop runs on a thread of its own and reconnects with a growing delay. The
// publishing calls only queue under a lock and return: neither the broker's absence nor a slow
// broker ever holds up the caller. Events wait in a bounded outbox while the broker is away.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "remote/mqtt_credentials.h"
#include "remote/mqtt_options.h"
#include "remote/outbox.h"

struct mosquitto;
struct mosquitto_message;

namespace tavelor {

class MqttBridge {
public:
  static constexpr std::size_t kOutboxCapacity = 1000;
  static constexpr int kMaxHandedOver = 100; // published, not yet acknowledged by the broker
  static constexpr int kMaxReconnectDelaySeconds = 30;

  using Report = std::function<void(const std::string &line)>;
  // Called on the network thread with each request payload from the cmd topic.
  using CommandHandler = std::function<void(std::string payload)>;

  MqttBridge(MqttOptions options, std::optional<MqttCredentials> credentials, Report report);
  // Says "offline" on the status topic (retained), disconnects and joins the network thread.
  ~MqttBridge();
  MqttBridge(const MqttBridge &) = delete;
  MqttBridge &operator=(const MqttBridge &) = delete;

  // Starts the network thread. Empty, or why the bridge cannot run at all.
  std::string start(CommandHandler onCommand);

  void publishStatus(std::string json); // retained; the newest one wins while away
  void publishEvent(std::string json);
  void publishReply(std::string json);

  bool connected() const { return connected_.load(); }
  // The broker has confirmed the subscription to the cmd topic (with --mqtt-commands only).
  bool takingCommands() const { return takingCommands_.load(); }
  std::uint64_t connections() const { return connections_.load(); } // successful connects so far
  std::uint64_t eventsLost() const;
  const std::string &topic(const char *leaf) const;

private:
  static void onConnect(mosquitto *, void *self, int rc);
  static void onDisconnect(mosquitto *, void *self, int rc);
  static void onPublish(mosquitto *, void *self, int mid);
  static void onSubscribe(mosquitto *, void *self, int mid, int count, const int *granted);
  static void onMessage(mosquitto *, void *self, const mosquitto_message *message);
  void run(); // the network thread
  void reportFailure(int rc, int error);
  void waitBeforeRetry();
  void drainLocked();
  void publishStatusLocked();

  MqttOptions options_;
  std::optional<MqttCredentials> credentials_;
  Report report_;
  CommandHandler onCommand_;
  std::string statusTopic_, eventTopic_, cmdTopic_, replyTopic_;
  mosquitto *client_ = nullptr;
  bool started_ = false;
  std::thread network_;

  mutable std::mutex mutex_;
  Outbox outbox_{kOutboxCapacity};
  std::optional<std::string> status_; // the newest status, sent on every connect
  bool statusUnsent_ = false;
  int handedOver_ = 0;
  std::atomic<bool> connected_{false};
  std::atomic<bool> takingCommands_{false};
  std::atomic<std::uint64_t> connections_{0};
  int lastRefusal_ = 0; // the broker's last refusal code, reported once
  int lastFailure_ = 0; // the last connection failure, reported once
  bool lossReported_ = false;
  bool closing_ = false;
  std::chrono::steady_clock::time_point closeBy_;
  std::chrono::seconds retryDelay_{1};
  std::condition_variable wake_;
};

} // namespace tavelor
