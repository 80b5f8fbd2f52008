#pragma once
// `tavelor` on a LabJack: the card's worker, the watch over its link, and the window.
#include <chrono>
#include <string>
#include <vector>

class QApplication;

namespace tavelor {

struct CardOption;
struct MqttOptions;
struct WebOptions;

// Returns the process's exit code, as runTavelor does.
// `start`: the program's start, the origin of the record's milliseconds.
int runOnLabJack(QApplication &app, const CardOption &option,
                 std::chrono::steady_clock::time_point start, const MqttOptions *mqtt,
                 std::vector<std::string> arguments, const WebOptions *web = nullptr);

} // namespace tavelor
