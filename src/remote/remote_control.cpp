#include "remote/remote_control.h"

#include <unistd.h>

#include <QMetaObject>
#include <QThread>

#include <cstdio>
#include <cstdlib>

#include "model/origin_names.h"
#include "remote/control_server.h"
#include "remote/mqtt_bridge.h"
#include "remote/mqtt_credentials.h"
#include "remote/rpc_protocol.h"

namespace tavelor {

RemoteControl::RemoteControl(RemoteTarget &target, std::string program, QObject *parent)
    : QObject(parent), target_(target), dispatcher_(target), program_(std::move(program)) {
  statusTimer_.setInterval(kStatusCheck);
  connect(&statusTimer_, &QTimer::timeout, this, [this] { checkStatus(); });
}

RemoteControl::~RemoteControl() {
  // A closing program's last events (its stop, its exit) were handed over after the event loop
  // ended: they go out now, before the bridge says the station is offline.
  if (deliveryPending_)
    deliverEvents();
  // The bridge's thread ends first, so nothing it posts can reach a half-destroyed object.
  bridge_.reset();
  server_.reset();
}

void RemoteControl::setReportListener(std::function<void(const std::string &)> listener) {
  listener_ = std::move(listener);
}

// Called on any thread: stderr at once, the listener on the UI thread.
void RemoteControl::report(const std::string &line) {
  std::fprintf(stderr, "%s: %s\n", program_.c_str(), line.c_str());
  if (QThread::currentThread() == thread()) {
    if (listener_)
      listener_(line);
    return;
  }
  QMetaObject::invokeMethod(
      this,
      [this, line] {
        if (listener_)
          listener_(line);
      },
      Qt::QueuedConnection);
}

bool RemoteControl::listen(const std::string &folder, const SocketOptions *socket) {
  SocketPlaceResult place;
  if (socket && !socket->path.empty())
    place.place = SocketPlace{socketDirectoryOf(socket->path), socket->path};
  else
    place = socketPlaceFor(folder, std::getenv("XDG_RUNTIME_DIR"), ::geteuid());
  if (!place.place) {
    report("control socket: " + place.error);
    return false;
  }
  auto server =
      std::make_unique<ControlServer>(target_, [this](const std::string &line) { report(line); });
  const std::string why = server->listen(*place.place, socket ? socket->group : std::nullopt);
  if (!why.empty()) {
    report("control socket: " + why);
    return false;
  }
  server->setAfterRequest([this] { statusMayHaveChanged(); });
  server_ = std::move(server);
  return true;
}

bool RemoteControl::startMqtt(const MqttOptions &options) {
  MqttOptions effective = options;
  std::optional<MqttCredentials> credentials;
  if (!options.credentialsFile.empty()) {
    MqttCredentialsResult read = readMqttCredentials(options.credentialsFile);
    if (!read.credentials) {
      report("MQTT: " + read.error +
             (options.commands && options.certFile.empty() ? "; commands stay off" : ""));
      if (options.certFile.empty())
        effective.commands = false;
    }
    credentials = std::move(read.credentials);
  }
  auto bridge = std::make_unique<MqttBridge>(effective, std::move(credentials),
                                             [this](const std::string &line) { report(line); });
  MqttBridge *replies = bridge.get();
  if (labListener_)
    bridge->watchLab([this](std::string topic, std::string payload) {
      QMetaObject::invokeMethod(
          this,
          [this, topic = std::move(topic), payload = std::move(payload)] {
            labListener_(topic, payload);
          },
          Qt::QueuedConnection);
    });
  const std::string why = bridge->start([this, replies](MqttBridge::Request request) {
    // On the network thread: the request runs on the UI thread, where the controller lives.
    if (commandsWaiting_.fetch_add(1) >= kMaxCommandsWaiting) {
      --commandsWaiting_;
      replies->publishReply(
          rpc::errorLine(nullptr,
                         rpc::Error{rpc::kRefused, "Refused: too many requests waiting", {}}),
          request);
      return;
    }
    QMetaObject::invokeMethod(
        this,
        [this, request = std::move(request)] {
          --commandsWaiting_;
          runMqttCommand(request);
        },
        Qt::QueuedConnection);
  });
  if (!why.empty()) {
    report(why);
    return false;
  }
  bridge_ = std::move(bridge);
  statusMayHaveChanged();
  statusTimer_.start();
  return true;
}

void RemoteControl::runMqttCommand(const MqttBridge::Request &request) {
  if (!bridge_)
    return;
  const std::string &payload = request.payload;
  const auto now = MqttRecentRequests::Clock::now();
  std::string reply;
  if (payload.size() > LineReader::kMaxLine) {
    reply = rpc::errorLine(nullptr,
                           rpc::errorOf(rpc::kLineTooLong, "a request holds at most 65536 bytes"));
  } else if (auto again = recentRequests_.replyTo(payload, now)) {
    reply = std::move(*again); // delivered twice: run once
  } else {
    // Events go to the event topic; `subscribe` changes nothing here.  The broker does not say
    // who published: a request is the broker's, and a name its sender gives is only a claim.
    RpcSession session{false, std::string(kMqttOrigin), false, request.claimedBy};
    if (auto answer = dispatcher_.handle(payload, session)) {
      reply = std::move(*answer);
      recentRequests_.remember(payload, reply, now);
    }
  }
  if (!reply.empty())
    bridge_->publishReply(std::move(reply), request);
  statusMayHaveChanged();
}

void RemoteControl::eventLine(std::string line) {
  if (!server_ && !bridge_)
    return;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    line.pop_back();
  if (line.empty())
    return;
  pendingEvents_.push_back(std::move(line));
  if (deliveryPending_)
    return;
  deliveryPending_ = true;
  QMetaObject::invokeMethod(
      this, [this] { deliverEvents(); }, Qt::QueuedConnection);
}

void RemoteControl::deliverEvents() {
  deliveryPending_ = false;
  std::vector<std::string> events;
  events.swap(pendingEvents_);
  for (std::string &line : events) {
    // The record's lines are whole JSON objects; a line break inside one would still break
    // every client's framing, so such a line stays out of the replies' stream.
    if (line.front() != '{' || line.find_first_of("\r\n") != std::string::npos)
      continue;
    if (server_)
      server_->eventLine(line);
    if (bridge_)
      bridge_->publishEvent(std::move(line));
  }
  statusMayHaveChanged();
}

void RemoteControl::statusMayHaveChanged() {
  if (!bridge_ || statusCheckPending_)
    return;
  statusCheckPending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        statusCheckPending_ = false;
        checkStatus();
      },
      Qt::QueuedConnection);
}

void RemoteControl::checkStatus() {
  if (!bridge_)
    return;
  std::string status = dispatcher_.statusText();
  if (statusPacer_.due(status, MqttStatusPacer::Clock::now()))
    bridge_->publishStatus(std::move(status));
  // alarms: each change of the list is a record event, which brings the check here
  std::string alarms = dispatcher_.activeAlarmsText();
  if (alarms != alarmsSent_) {
    alarmsSent_ = alarms;
    bridge_->publishAlarms(std::move(alarms));
  }
}

} // namespace tavelor
