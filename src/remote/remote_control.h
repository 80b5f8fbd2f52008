#pragma once
// The program's way in from outside: the control socket of its folder and, when asked for, the
// MQTT bridge, both over one RemoteTarget. Lives on the UI thread. A failure of either is one
// reported line (stderr, and the listener's, for the station window); the program goes on.
#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "remote/mqtt_bridge.h"
#include "remote/mqtt_options.h"
#include "remote/mqtt_recent_requests.h"
#include "remote/mqtt_status_pacer.h"
#include "remote/rpc_dispatcher.h"
#include "remote/socket_options.h"
#include "station/record_event.h"

namespace tavelor {

class ControlServer;

class RemoteControl : public QObject {
  Q_OBJECT
public:
  static constexpr int kMaxCommandsWaiting = 32; // MQTT requests not yet run on the UI thread
  static constexpr std::chrono::milliseconds kStatusCheck{1000};

  // `program` begins each reported line ("tavelor-sim: control socket: ...").
  RemoteControl(RemoteTarget &target, std::string program, QObject *parent = nullptr);
  ~RemoteControl() override;

  // Each reported line also goes here, on the UI thread (the station window shows it).
  void setReportListener(std::function<void(const std::string &)> listener);

  // Listens on the control socket of `folder`, or at the finished `socket` options' path (for
  // their group too) when they name one. False, after one reported line, when it cannot.
  bool listen(const std::string &folder, const SocketOptions *socket = nullptr);
  // Joins the broker of `options` (finished by finishMqttOptions). False, after one reported
  // line, when the bridge cannot run at all; a broker that is away is only waited for. The
  // first status goes out from the event loop, so after the set-up that follows the start.
  bool startMqtt(const MqttOptions &options);
  // Every station's status and availability under the broker's prefix, on the UI thread
  // (the page's lab). Set before startMqtt.
  void setLabListener(
      std::function<void(const std::string &topic, const std::string &payload)> listener) {
    labListener_ = std::move(listener);
  }

  // One run-record event, handed over on the UI thread. Returns at once: the event goes out
  // from the event loop, never from inside the caller's work (a tick). Its line is sent as
  // the record made it.
  void recordEvent(const RecordedEvent &event) { eventLine(event.line); }
  // The same for a line already made: one JSON object, as the record writes it.
  void eventLine(std::string line);
  // The status may have changed (a key, a click): published to the broker soon when it has.
  void statusMayHaveChanged();

  ControlServer *server() const { return server_.get(); }
  MqttBridge *bridge() const { return bridge_.get(); }

private:
  void report(const std::string &line);
  void deliverEvents();
  void runMqttCommand(const MqttBridge::Request &request);
  void checkStatus();

  RemoteTarget &target_;
  RpcDispatcher dispatcher_;
  std::string program_;
  std::function<void(const std::string &)> listener_;
  std::function<void(const std::string &, const std::string &)> labListener_;
  std::unique_ptr<ControlServer> server_;
  std::unique_ptr<MqttBridge> bridge_;
  std::vector<std::string> pendingEvents_;
  bool deliveryPending_ = false;
  bool statusCheckPending_ = false;
  std::atomic<int> commandsWaiting_{0};
  QTimer statusTimer_;
  MqttStatusPacer statusPacer_;
  std::string alarmsSent_; // the active alarms last published
  MqttRecentRequests recentRequests_;
};

} // namespace tavelor
