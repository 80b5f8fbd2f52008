#include "ui/main_window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>

#include "model/ids.h"
#include "resources/main_window_resources.h"
#include "ui/accelerators.h"
#include "ui/chart_canvas.h"
#include "ui/command_menu.h"
#include "ui/cycle_timer.h"
#include "ui/main_controls.h"
#include "ui/message_box.h"
#include "ui/outer_size.h"
#include "ui/program_icons.h"

namespace tavelor {

namespace {
constexpr int kInitialWidth = 440;
constexpr int kInitialHeight = 360;

QSize primaryScreenSize() {
  const QScreen *screen = QGuiApplication::primaryScreen();
  return screen ? screen->size() : QSize(640, 480);
}
} // namespace

QString runtimeErrorText(int error, ErrorSite site) {
  return QString::asprintf("Runtime error %d at %04X:%04X.", error, site.segment, site.offset);
}

MainWindow::MainWindow(Environment env, QWidget *parent)
    : QMainWindow(parent), env_(std::move(env)) {
  // Window attributes, the menu and the window's icon.
  setWindowTitle(QStringLiteral("Tavelor"));
  setWindowIcon(programIcon());
  menu_ = new CommandMenu(menuBar(), menu1(), this);
  connect(menu_, &CommandMenu::command, this,
          [this](int id) { command(id, CommandSource::kMenu); });
  new OuterSize(this, QSize(kInitialWidth, kInitialHeight));

  // The client area is the chart; the controls are its children and paint above it.
  const QSize screen = env_.screenSize.value_or(primaryScreenSize());
  screenWidth_ = screen.width();
  canvas_ = new ChartCanvas(this);
  setCentralWidget(canvas_);
  controls_ = new MainControls(canvas_, screenWidth_);
  connect(controls_, &MainControls::command, this,
          [this](int id) { command(id, CommandSource::kControl); });

  chartRect_ = chartRectForScreen(screen.width(), screen.height());
  canvas_->setChartRect(chartRect_);
  canvas_->setSource([this] {
    return ChartInput{&schedule_, records_.workingMethod.outputMode.get(),
                      &records_.liveSettings};
  });

  auto *accelerators = new AcceleratorFilter(this, mainAccel());
  accelerators->setParent(this);
  qApp->installEventFilter(accelerators);
  connect(accelerators, &AcceleratorFilter::command, this,
          [this](int id) { command(id, CommandSource::kMenu); });

  cycleTimer_ = new CycleTimer(env_.timerPeriodMs, env_.manualTimer, this);
  connect(cycleTimer_, &CycleTimer::tick, this, &MainWindow::onCycleTick);

  startupDirectory_ = env_.startupDirectory.value_or(captureStartupDirectory());
}

MainWindow::~MainWindow() {
  // The widgets go before the state they report to.
  controls_->disconnect(this);
  menu_->disconnect(this);
  delete canvas_; // and with it the controls
  canvas_ = nullptr;
  controls_ = nullptr;
}

LoadOutcome MainWindow::loadConfiguration() {
  return loadConfig(startupDirectory_, records_, env_.card.portAddress);
}

void MainWindow::setupMainWindow() {
  runState_ = kStopped;
  controlLatch_ = 0;
  schedule_.speedIndex = 0;
  schedule_.valve1Index = 0;
  schedule_.valve2Index = 0;
  buildMethodMenu();
  // Labels and check mark, the working method, the controls and the schedule: the card is
  // written here for the first time.
  refreshMethodMenu();
  // The window itself keeps the keyboard: no button is focused, so Space clicks nothing.
  canvas_->setFocusPolicy(Qt::ClickFocus);
  canvas_->setFocus();
  probeAtStartup();
}

void MainWindow::probeAtStartup() {
  if (!probeInterface(env_.card.io, env_.card.portAddress))
    showMessageBox(this, QStringLiteral("Tavelor"), QStringLiteral("Interface XLD-48 error"),
                   QMessageBox::Warning);
}

bool MainWindow::cycleTimerActive() const { return cycleTimer_->isActive(); }

bool MainWindow::focusNextPrevChild(bool) {
  // Tab does not move the focus between the main window's controls.
  return false;
}

void MainWindow::command(int id, CommandSource source) {
  if (source == CommandSource::kMenu)
    routeMenuCommand(id);
  else
    routeControlNotification(id);
  bindText(id);
}

// The actions that a menu command and the push button of the same identifier both reach.
bool MainWindow::runButtonAction(int id) {
  switch (id) {
  case id::kRun: startCycle(); return true;
  case id::kStop: stopCycle(); return true;
  case id::kNextSpeed: nextSpeed(); return true;
  case id::kFastRotation: fastRotation(); return true;
  case id::kValve1Next: pulseValves(true, false); return true;
  case id::kValve2Next: pulseValves(false, true); return true;
  default: return false;
  }
}

void MainWindow::routeMenuCommand(int id) {
  if (runButtonAction(id))
    return;
  switch (id) {
  case id::kConfigWrite: writeConfiguration(); return;
  case id::kExit: close(); return;
  case id::kWorkingData: workingData(); return;
  case id::kRotatingStart: selectRadioOfPair(id::kRotatingStop, id::kRotatingStart); return;
  case id::kRotatingStop: selectRadioOfPair(id::kRotatingStart, id::kRotatingStop); return;
  case id::kLeftDirection: selectRadioOfPair(id::kRightDirection, id::kLeftDirection); return;
  case id::kRightDirection: selectRadioOfPair(id::kLeftDirection, id::kRightDirection); return;
  case id::kOutputVoltage:
  case id::kPumpSpeed:
  case id::kVolumePerMinute: setOutputMode(static_cast<OutputMode>(id)); return;
  case id::kInsertMethod: insertMethod(); return;
  case id::kDeleteMethod: deleteMethod(); return;
  case id::kInterfaceSetup: interfaceSetup(); return;
  case id::kCalibration: calibration(); return;
  case id::kHelpIndex: helpIndex(); return;
  case id::kAbout: about(); return;
  default: break;
  }
  if (id >= id::kMethodEntryLast && id <= id::kMethodEntryFirst) {
    const int slot = slotOfMethodEntry(id);
    if (slot <= records_.image.table.lastIndex)
      selectMethod(slot);
  }
}

void MainWindow::routeControlNotification(int id) {
  if (runButtonAction(id))
    return;
  if (id == id::kRotationGroup)
    onRotationChanged();
  else if (id == id::kDirectionGroup)
    onDirectionChanged();
}

void MainWindow::writeConfiguration() {
  const ConfigResult result = saveConfig(startupDirectory_, records_);
  if (result.ok())
    return;
  // The operator keeps the window, the running pump and every edit; the old file is intact.
  const QString text = runtimeErrorText(result.error, kSaveErrorSite) + QLatin1Char('\n') +
                       QString::fromStdString(result.path) + QStringLiteral(": ") +
                       QString::fromStdString(result.reason);
  showMessageBox(this, QStringLiteral("Tavelor"), text, QMessageBox::Critical);
}

void MainWindow::applyOutputs(Real6 value) {
  applyMethodOutputs(env_.card, controlLatch_, runState_, records_.workingMethod, value,
                     records_.liveSettings);
}

void MainWindow::pulseValves(bool valve1, bool valve2) {
  tavelor::pulseValves(env_.card, controlLatch_, valve1, valve2);
}

void MainWindow::prepareSchedule() {
  deriveSchedule(schedule_, records_.workingMethod,
                 static_cast<std::int16_t>(chartRect_.right - chartRect_.left));
  applyOutputs();
}

} // namespace tavelor
