#include "app/labjack_app.h"

#include <QApplication>

#include "app/app_main.h"
#include "app/card_trace.h"
#include "app/instance_guard.h"
#include "app/labjack_lock_key.h"
#include "app/labjack_parts.h"

namespace tavelor {

int runOnLabJack(QApplication &app, const CardOption &option,
                 std::chrono::steady_clock::time_point start, const MqttOptions *mqtt,
                 const SocketOptions *socket, std::vector<std::string> arguments, CardTrace &trace,
                 bool safeOnExit, const WebOptions *web, std::shared_ptr<const SealKey> recordKey,
                 std::string alarmCommand) {
  // One program per device: the card lock takes the device's key in place of the address,
  // before the first connection; the box names the device as it was written.
  InstanceGuard guard;
  const CardLockName lock = networkCardLock(option);
  if (!guardCard(guard, "tavelor", cardLockFolder(), lock.key, lock.label))
    return 1;
  LabJackParts labjack(option, trace);
  AppParts parts = labjack.parts();
  parts.afterTick = [&trace] { trace.tickEnded(); };
  parts.start = start;
  parts.beforeCardAccess = [&guard](std::uint16_t) {
    guardFolder(guard, "tavelor", ".");
    return true;
  };
  parts.firstInFolder = [&guard] { return guard.firstInFolder(); };
  parts.mqtt = mqtt;
  parts.socket = socket;
  parts.web = web;
  parts.arguments = std::move(arguments);
  parts.safeOnExit = safeOnExit;
  parts.recordKey = std::move(recordKey);
  parts.alarmCommand = std::move(alarmCommand);
  return runTavelor(app, parts);
}

} // namespace tavelor
