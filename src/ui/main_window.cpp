#include "ui/main_window.h"

#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>

#include <unistd.h>

#include "model/ids.h"
#include "model/origin_names.h"
#include "resources/main_window_resources.h"
#include "ui/accelerators.h"
#include "ui/chart_canvas.h"
#include "ui/command_menu.h"
#include "ui/edit_fields.h"
#include "ui/main_controls.h"
#include "ui/outer_size.h"
#include "ui/program_icons.h"
#include "ui/radio_group.h"

namespace tavelor {

namespace {
constexpr int kInitialWidth = 440;
constexpr int kInitialHeight = 360;
constexpr int kScheduleEdits[] = {id::kCycleEdit, id::kValve1Edit, id::kValve2Edit, id::kSpeedEdit,
                                  id::kPumpEdit};

QSize primaryScreenSize() {
  const QScreen *screen = QGuiApplication::primaryScreen();
  return screen ? screen->size() : QSize(640, 480);
}
} // namespace

QString runtimeErrorQText(int error, ErrorSite site) {
  return QString::fromStdString(runtimeErrorText(error, site));
}

MainWindow::MainWindow(Controller &controller, Environment env, QWidget *parent)
    : QMainWindow(parent), controller_(controller), env_(std::move(env)) {
  // The window's keys and menus are worked by whoever started the program.
  controller_.setOperatorOrigin(keyboardOrigin(::getuid()));
  // Window attributes, the menu and the window's icon.
  setWindowTitle(QStringLiteral("Tavelor"));
  setWindowIcon(programIcon());
  menu_ = new CommandMenu(menuBar(), menu1(), this);
  connect(menu_, &CommandMenu::command, this,
          [this](int id) { command(id, CommandSource::kMenu); });
  new OuterSize(this, QSize(kInitialWidth, kInitialHeight));

  // The client area is the chart; the controls are its children and paint above it.
  const QSize screen = env_.screenSize.value_or(primaryScreenSize());
  canvas_ = new ChartCanvas(this);
  setCentralWidget(canvas_);
  controls_ = new MainControls(canvas_, screen.width());
  connect(controls_, &MainControls::command, this,
          [this](int id) { command(id, CommandSource::kControl); });
  connect(controls_, &MainControls::radioClicked, this,
          [this](int radioId) { controller_.radioClicked(radioId); });

  controller_.setChartRect(chartRectForScreen(screen.width(), screen.height()));
  canvas_->setChartRect(controller_.chartRect());
  canvas_->setSource([this] {
    const ControllerRecords &records = controller_.records();
    return ChartInput{&controller_.schedule(), records.workingMethod.outputMode.get(),
                      &records.liveSettings};
  });

  // The filter installs itself on the application and ends with the window.
  auto *accelerators = new AcceleratorFilter(this, mainAccel());
  connect(accelerators, &AcceleratorFilter::command, this,
          [this](int id) { command(id, CommandSource::kMenu); });

  controller_.setView(this);
}

MainWindow::~MainWindow() {
  controller_.setView(nullptr);
  // The widgets go before the state they report to.
  controls_->disconnect(this);
  menu_->disconnect(this);
  delete canvas_; // and with it the controls
  canvas_ = nullptr;
  controls_ = nullptr;
}

void MainWindow::setupMainWindow() {
  // The window itself keeps the keyboard: no button is focused, so Space clicks nothing.
  canvas_->setFocusPolicy(Qt::ClickFocus);
  canvas_->setFocus();
  controller_.setUp();
}

bool MainWindow::focusNextPrevChild(bool) {
  // Tab does not move the focus between the main window's controls.
  return false;
}

void MainWindow::command(int id, CommandSource source) {
  if (source == CommandSource::kMenu)
    routeMenuCommand(id);
  else
    controller_.buttonCommand(id);
  notifyField(id);
}

void MainWindow::routeMenuCommand(int id) {
  switch (id) {
  case id::kExit:
    close();
    return;
  case id::kHelpIndex:
    helpIndex();
    return;
  case id::kAbout:
    about();
    return;
  case id::kStation:
    showStation();
    return;
  case id::kQueue:
    showQueue();
    return;
  default:
    controller_.menuCommand(id);
    return;
  }
}

// The text binding: every report of an edit field hands its text to the controller, with
// whether the operator has changed a schedule field since the last report, or the description
// since it was shown (its flag stays set until the program shows a text there again).
void MainWindow::notifyField(int id) {
  if (id < id::kCycleEdit || id > id::kDescriptionEdit || showingField_)
    return;
  if (id == id::kDescriptionEdit) {
    const DescriptionEdit *edit = controls_->descriptionEdit;
    controller_.fieldNotified(id, edit->recordText(), edit->isModified());
    return;
  }
  bool modified = false;
  for (int editId : kScheduleEdits) {
    auto *edit = static_cast<CommandLineEdit *>(controls_->byId(editId));
    modified = edit->isModified() || modified;
    edit->setModified(false);
  }
  const auto *edit = static_cast<CommandLineEdit *>(controls_->byId(id));
  controller_.fieldNotified(id, edit->recordText(), modified);
}

} // namespace tavelor
