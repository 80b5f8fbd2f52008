#pragma once
// The simulated card made visible: a tool window beside the main window with the pump, the
// valves, a strip chart of the output voltage with the valve steps, and the newest card
// accesses.  It reads the card on its own timer, at most ten times a second and never from the
// cycle's tick, and only while something of it can be seen: the timer stops while the monitor
// is closed, minimized or wholly covered, and a refresh catches up when it shows again.  It
// never takes the focus, so the main window keeps its keys.
#include "ui/tool_window.h"

#include <array>

#include "card/card_monitor_model.h"
#include "station/valve_positions.h"

class QLabel;
class QSpinBox;

namespace tavelor {

class PositionField;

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
  QLabel *readOut(const char *name, const char *widest);
  void moveValve(int valve);

  CardMonitorModel &model_;
  QLabel *dacCount_ = nullptr;
  QLabel *volts_ = nullptr;
  QLabel *rotation_ = nullptr;
  QLabel *direction_ = nullptr;
  std::array<QLabel *, 2> position_{};
  std::array<QLabel *, 2> pulses_{};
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
