#pragma once
// The program's one window.  It owns all controller state and orchestrates: each operation is
// a short sequence of calls into the core and the widgets, in the order the behaviour needs.
#include <QMainWindow>
#include <QSize>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "card/interface_card.h"
#include "cycle/chart_geometry.h"
#include "cycle/schedule.h"
#include "cycle/tick_clock.h"
#include "model/config_file.h"
#include "model/records.h"

namespace tavelor {

class ChartCanvas;
class CommandMenu;
class CycleTimer;
class HelpViewer;
class MainControls;

// Where a command message comes from: the menu bar or an accelerator, or a child control.
enum class CommandSource { kMenu, kControl };

// Places in the program named in the runtime error report.
struct ErrorSite {
  std::uint16_t segment;
  std::uint16_t offset;
};
inline constexpr ErrorSite kLoadErrorSite{0x0001, 0x0E3A};
inline constexpr ErrorSite kSaveErrorSite{0x0001, 0x0F12};
QString runtimeErrorText(int error, ErrorSite site);

class MainWindow : public QMainWindow {
  Q_OBJECT
public:
  struct Environment {
    InterfaceCard &card;
    TickClock &clock;
    unsigned timerPeriodMs = 55;
    bool manualTimer = false;                 // tests deliver the ticks themselves
    std::optional<QSize> screenSize;          // default: the primary screen
    std::optional<std::string> startupDirectory; // default: the current directory
  };

  explicit MainWindow(Environment env, QWidget *parent = nullptr);
  ~MainWindow() override;

  // The last step of construction: the records from the configuration file, or the
  // defaults.  A failure here must end the program before any window is shown.
  LoadOutcome loadConfiguration();
  // Runs once, after construction and before the window is first shown.
  void setupMainWindow();

  // One command message: routing, then the text binding.
  void command(int id, CommandSource source);

  // The operations the commands reach.
  void startCycle();
  void stopCycle();
  void onRotationChanged();
  void onDirectionChanged();
  void onCycleTick();
  void nextSpeed();
  void fastRotation();
  void prepareSchedule();
  void refreshControls();
  void refreshMethodMenu();
  void selectMethod(int slot);
  void writeConfiguration();
  // The Methods menu and the dialogs.
  void insertMethod();
  void deleteMethod();
  void workingData();
  void interfaceSetup();
  void calibration();
  void helpIndex();
  void about();

  // State, read by tests and the card monitor.
  const ControllerRecords &records() const { return records_; }
  const Schedule &schedule() const { return schedule_; }
  RunState runState() const { return runState_; }
  std::uint8_t controlLatch() const { return controlLatch_; }
  std::uint32_t cycleStartTick() const { return cycleStartTick_; }
  const ChartRect &chartRect() const { return chartRect_; }
  const std::string &startupDirectory() const { return startupDirectory_; }
  bool cycleTimerActive() const;
  ChartCanvas *canvas() const { return canvas_; }
  MainControls *controls() const { return controls_; }
  CommandMenu *commandMenu() const { return menu_; }

signals:
  // After every cycle tick's card work (the trace flushes, the card monitor looks).
  void cycleTicked();

protected:
  bool focusNextPrevChild(bool next) override;

private:
  void routeMenuCommand(int id);
  void routeControlNotification(int id);
  bool runButtonAction(int id);
  void bindText(int id);
  void buildMethodMenu();
  void labelMethodEntries();
  void applyOutputs(Real6 value);
  void applyOutputs() { applyOutputs(schedule_.currentSpeed()); }
  void pulseValves(bool valve1, bool valve2);
  void setRadio(int radioId, bool checked);
  void selectRadioOfPair(int clearId, int checkId);
  void setOutputMode(OutputMode mode);
  void probeAtStartup();

  Environment env_;
  ControllerRecords records_{};
  Schedule schedule_{};
  RunState runState_ = 0;
  std::uint32_t cycleStartTick_ = 0;
  std::string lastTimeText_;
  std::uint8_t controlLatch_ = 0;
  ChartRect chartRect_{};
  std::string startupDirectory_;
  int screenWidth_ = 0;

  ChartCanvas *canvas_ = nullptr;
  CommandMenu *menu_ = nullptr;       // owned by the window
  MainControls *controls_ = nullptr;  // owned by the canvas, with the controls
  CycleTimer *cycleTimer_ = nullptr;
  HelpViewer *helpViewer_ = nullptr; // owned by the window, made at the first Help Index
};

} // namespace tavelor
