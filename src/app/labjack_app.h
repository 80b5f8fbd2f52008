#pragma once
// `tavelor` on a LabJack: the card's worker, the watch over its link, and the window.
class QApplication;

namespace tavelor {

struct CardOption;

// Returns the process's exit code, as runTavelor does.
int runOnLabJack(QApplication &app, const CardOption &option);

} // namespace tavelor
