#pragma once
// The program's one window: the Controller's view.  It holds the widgets, shows what the
// controller tells it and turns menu commands, accelerators, clicks and typing into controller
// calls; the state and the operations are the controller's.
#include <QMainWindow>
#include <QSize>

#include <functional>
#include <optional>

#include "cycle/controller.h"
#include "cycle/controller_view.h"
#include "station/valve_positions.h"

namespace tavelor {

class AddressDialog;
class ChartCanvas;
class CommandMenu;
class HelpViewer;
class MainControls;
class Station;
class StationWindow;
class RunQueue;
class QueueWindow;

// Where a command message comes from: the menu bar or an accelerator, or a child control.
enum class CommandSource { kMenu, kControl };

QString runtimeErrorQText(int error, ErrorSite site);

class MainWindow : public QMainWindow, public ControllerView {
  Q_OBJECT
public:
  struct Environment {
    std::optional<QSize> screenSize; // default: the primary screen
  };

  // Becomes the controller's view until it is destroyed.
  MainWindow(Controller &controller, Environment env, QWidget *parent = nullptr);
  ~MainWindow() override;

  // The last step of construction: the records from the configuration file, or the
  // defaults.  A failure here must end the program before any window is shown.
  LoadOutcome loadConfiguration() { return controller_.loadConfiguration(); }
  // Runs once, after construction and before the window is first shown.
  void setupMainWindow();

  // One command message: routing, then the text binding.
  void command(int id, CommandSource source);
  // What the station window shows and sets; nullptr: the window is not offered.
  void setStation(Station *station);
  StationWindow *stationWindow() const { return stationWindow_; }
  // The run queue the queue window shows and works; nullptr: the window is not offered.
  void setRunQueue(RunQueue *queue);
  // The queue changed: an open queue window shows it.
  void queueChanged();
  QueueWindow *queueWindow() const { return queueWindow_; }
  // Where the valves truly stand, for the station window to show beside the expected
  // positions (the simulated card); none: the program cannot see it.
  void setCardPositions(std::function<ValvePositions()> source);
  ChartCanvas *canvas() const { return canvas_; }
  MainControls *controls() const { return controls_; }
  CommandMenu *commandMenu() const { return menu_; }

  // ControllerView
  void setStatusText(std::string_view text) override;
  void setTimeText(std::string_view text) override;
  std::string showFieldText(int fieldId, std::string_view text) override;
  void showRadioCheck(int radioId, bool checked) override;
  void setMenuChecked(int itemId, bool checked) override;
  void setMenuText(int itemId, std::string_view text) override;
  void insertMenuItem(int newId, int beforeId, std::string_view text) override;
  void removeMenuItem(int itemId) override;
  void drawChart() override;
  void moveCursor(std::int16_t x) override;
  void eraseCursor() override;
  void showMessage(MessageKind kind, std::string_view text) override;
  std::optional<std::string> askMethodName() override;
  std::optional<std::string> askMethodNumber() override;
  bool editWorkingTexts(WorkingTexts &texts) override;
  std::optional<std::uint16_t> askAddress(std::uint16_t current,
                                          const AddressPicked &picked) override;
  void showAddressStatus(bool answers) override;
  bool editCalibrationTexts(std::string &speedFactor, std::string &volumeFactor) override;

protected:
  bool focusNextPrevChild(bool next) override;

private:
  void routeMenuCommand(int id);
  void notifyField(int id);
  // A template dialog with one edit field; its text after OK.
  std::optional<std::string> askOneText(std::string_view templateName, int fieldId);
  void showStation();
  void showQueue();
  void helpIndex();
  void about();

  Controller &controller_;
  Environment env_;
  bool showingField_ = false; // a field's text set by the controller is not an edit

  ChartCanvas *canvas_ = nullptr;
  CommandMenu *menu_ = nullptr;            // owned by the window
  MainControls *controls_ = nullptr;       // owned by the canvas, with the controls
  AddressDialog *addressDialog_ = nullptr; // while one is open
  HelpViewer *helpViewer_ = nullptr;       // owned by the window, made at the first Help Index
  Station *station_ = nullptr;
  StationWindow *stationWindow_ = nullptr; // owned by the window, made at the first Station
  RunQueue *queue_ = nullptr;
  QueueWindow *queueWindow_ = nullptr; // owned by the window, made at the first Queue
  std::function<ValvePositions()> cardPositions_;
};

} // namespace tavelor
