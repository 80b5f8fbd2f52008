#pragma once
// The simulated card made visible: a tool window beside the main window with the pump, the
// valves, a strip chart of the output voltage with the valve steps, and the newest card
// accesses.  It reads the card at most ten times a second, after a cycle tick's card work
// (every second tick while a cycle runs, its own timer while none does), and only while
// something of it can be seen: it stops while the monitor is closed, minimized or wholly
// covered, and a refresh catches up when it shows again.  It never takes the focus, so the
// main window keeps its keys.
#include "ui/tool_window.h"

#include <array>

#include "card/card_monitor_model.h"
#include "station/valve_positions.h"

class QLabel;
class QSpinBox;

namespace tavelor {

class PositionField;
class ReadOut;

class MainWindow;
class AccessLogView;
class StripChartView;

class CardMonitor : public ToolWindow {
  Q_OBJECT

public:
  static constexpr int kRefreshMs = 100;

  // A tool window of `owner`, closed and destroyed with it.
  CardMonitor(CardMonitorModel &model, QWidget *owner);

  // Reads the model once and shows it; the timer calls it while the monitor can be seen.
  void refresh() override;

private:
  ReadOut *readOut(const char *name, const char *widest);
  void moveValve(int valve);

  CardMonitorModel &model_;
  ReadOut *dacCount_ = nullptr;
  ReadOut *volts_ = nullptr;
  ReadOut *rotation_ = nullptr;
  ReadOut *direction_ = nullptr;
  std::array<ReadOut *, 2> position_{};
  std::array<ReadOut *, 2> pulses_{};
  std::array<QSpinBox *, 2> positions_{};
  std::array<PositionField *, 2> standsAt_{};
  StripChartView *chart_ = nullptr;
  AccessLogView *log_ = nullptr;
};

// Where the simulated valves truly stand, counted as the program counts its expected
// positions: for the station window to show beside them.
ValvePositions cardValvePositions(const CardMonitorModel &model);

// Opens the monitor beside `window` without activating it; the window owns it.
CardMonitor *openCardMonitor(MainWindow &window, CardMonitorModel &model);

} // namespace tavelor
