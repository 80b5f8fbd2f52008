#pragma once
// The station on the lab's MQTT broker, as client tavelor-<station>, under <prefix>/<station>/:
// availability (retained "online", last will "offline"), status (retained; {"state":"offline"}
// at a clean exit), alarms (retained: the active ones), event (each record event) and, when
// commands are taken, requests on cmd answered on the request's MQTT 5 Response Topic, or else on
// reply. MQTT 5 where the broker speaks it, 3.1.1 otherwise.
//
// A command is never kept by the broker: a retained one is not run, only told and cleared.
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
struct mqtt5__property;
typedef struct mqtt5__property mosquitto_property;

namespace tavelor {

class MqttBridge {
public:
  static constexpr std::size_t kOutboxCapacity = 1000;
  static constexpr int kMaxHandedOver = 100; // published, not yet acknowledged by the broker
  static constexpr int kMaxReconnectDelaySeconds = 30;

  using Report = std::function<void(const std::string &line)>;
  // One request from the cmd topic and where its reply goes.
  struct Request {
    std::string payload;
    std::string responseTopic; // MQTT 5's Response Topic; empty: the shared reply topic
    std::string correlation;   // MQTT 5's Correlation Data, handed back with the reply
    // The MQTT 5 user property `by`: who the sender says it is (the broker does not tell).
    std::string claimedBy = {};
  };
  // Called on the network thread with each request.
  using CommandHandler = std::function<void(Request request)>;

  MqttBridge(MqttOptions options, std::optional<MqttCredentials> credentials, Report report);
  // Sends what is queued, then "offline" on the status and availability topics (retained),
  // disconnects and joins the network thread; gives up waiting for the broker after 2 s.
  ~MqttBridge();
  MqttBridge(const MqttBridge &) = delete;
  MqttBridge &operator=(const MqttBridge &) = delete;

  // The lab's stations: every status and availability message under the prefix (this
  // station's own included), called on the network thread. Set before start.
  using LabListener = std::function<void(std::string topic, std::string payload)>;
  void watchLab(LabListener listener) { onLab_ = std::move(listener); }

  // Starts the network thread. Empty, or why the bridge cannot run at all.
  std::string start(CommandHandler onCommand);

  void publishStatus(std::string json); // retained; the newest one wins while away
  // alarms
  void publishAlarms(std::string json); // the active list on "alarms", as the status
  void publishEvent(std::string json);
  void publishReply(std::string json, const Request &to);

  bool connected() const { return connected_.load(); }
  // The broker has confirmed the subscription to the cmd topic (with --mqtt-commands only).
  bool takingCommands() const { return takingCommands_.load(); }
  std::uint64_t connections() const { return connections_.load(); } // successful connects so far
  std::uint64_t eventsLost() const;
  const std::string &topic(const char *leaf) const;
  const std::string &clientId() const { return clientId_; }
  bool speaksMqtt5() const { return protocol_.load() == kMqtt5; }
  // The wait before the next connection attempt.
  std::chrono::seconds retryDelay() const;
  // How long the stop waits for the broker to take what is still queued (2 s); set from the
  // thread that stops the bridge.
  void setCloseLimit(std::chrono::milliseconds limit) { closeLimit_ = limit; }

private:
  static constexpr int kMqtt5 = 5, kMqtt311 = 4; // the protocol levels of CONNECT

  static void onConnect(mosquitto *, void *self, int rc, int flags, const mosquitto_property *);
  static void onDisconnect(mosquitto *, void *self, int rc, const mosquitto_property *);
  static void onPublish(mosquitto *, void *self, int mid, int reason, const mosquitto_property *);
  static void onSubscribe(mosquitto *, void *self, int mid, int count, const int *granted,
                          const mosquitto_property *);
  static void onMessage(mosquitto *, void *self, const mosquitto_message *message,
                        const mosquitto_property *);
  void run(); // the network thread
  bool closeDone();
  void reportFailure(int rc, int error);
  void waitBeforeRetry();
  void dropRetainedCommand(const mosquitto_message &message);
  void drainLocked();
  bool publishLocked(const OutboxMessage &message);
  void publishStatusLocked();
  // A retained message that only its newest value matters of, sent on every connect.
  struct Retained {
    std::optional<std::string> payload;
    bool unsent = false;
  };
  void publishRetainedLocked(const std::string &topic, Retained &retained);
  void setRetained(const std::string &topic, Retained &retained, std::string json);

  MqttOptions options_;
  std::optional<MqttCredentials> credentials_;
  Report report_;
  CommandHandler onCommand_;
  LabListener onLab_;
  std::atomic<int> cmdSubscription_{-1}; // the message id of the cmd topic's subscription
  std::string clientId_;
  std::string availabilityTopic_, statusTopic_, eventTopic_, cmdTopic_, replyTopic_;
  std::string alarmsTopic_;
  mosquitto *client_ = nullptr;
  bool started_ = false;
  std::thread network_;

  mutable std::mutex mutex_;
  Outbox outbox_{kOutboxCapacity};
  std::optional<std::string> status_; // the newest status, sent on every connect
  bool statusUnsent_ = false;
  Retained alarms_;
  int handedOver_ = 0; // every publication at QoS 1 not yet acknowledged
  std::atomic<bool> connected_{false};
  std::atomic<bool> takingCommands_{false};
  std::atomic<std::uint64_t> connections_{0};
  int lastRefusal_ = 0; // the broker's last refusal code, reported once
  int lastFailure_ = 0; // the last connection failure, reported once
  bool lossReported_ = false;
  bool takeoverReported_ = false;
  bool takenOver_ = false;        // the broker gave our client id to another client
  bool shortLivedBefore_ = false; // the last connection was closed soon after it was made
  std::chrono::steady_clock::time_point connectedAt_;
  bool protocolFallback_ = false; // the broker refused MQTT 5: 3.1.1 at once
  std::atomic<int> protocol_{kMqtt5};
  bool closing_ = false;
  bool disconnectSent_ = false;
  std::chrono::steady_clock::time_point closeBy_;
  std::chrono::milliseconds closeLimit_ = std::chrono::seconds(2);
  std::chrono::seconds retryDelay_{1};
  std::condition_variable wake_;
};

} // namespace tavelor
