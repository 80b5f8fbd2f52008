#pragma once
// `tavelor` on a LabJack: the card's worker, the watch over its link, and the window.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

class QApplication;

namespace tavelor {

class CardTrace;
class SealKey;
struct CardOption;
struct MqttOptions;
struct SocketOptions;
struct WebOptions;

// Returns the process's exit code, as runTavelor does.
// `start`: the program's start, the origin of the record's milliseconds; `trace` hears every
// access the program makes to the card.
int runOnLabJack(QApplication &app, const CardOption &option,
                 std::chrono::steady_clock::time_point start, const MqttOptions *mqtt,
                 const SocketOptions *socket, std::vector<std::string> arguments, CardTrace &trace,
                 bool safeOnExit, const WebOptions *web = nullptr,
                 std::shared_ptr<const SealKey> recordKey = {}, std::string alarmCommand = {});

} // namespace tavelor
