#include "ui/main_controls.h"

#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>

#include "model/ids.h"
#include "resources/main_window_resources.h"
#include "ui/edit_fields.h"
#include "ui/radio_group.h"

namespace tavelor {

namespace {

QString caption(const ControlDef &def) { return QString::fromLatin1(def.text); }

QLabel *makeStatic(const ControlDef &def, QWidget *parent) {
  auto *label = new QLabel(caption(def), parent);
  // A static text shows its text as it is, from the top left, wrapped at its width.
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setWordWrap(true);
  return label;
}

QPushButton *makePushButton(const ControlDef &def, QWidget *parent) {
  auto *button = new QPushButton(caption(def), parent);
  button->setAutoDefault(false);
  button->setDefault(false);
  // The "&" only marks a letter: keys reach the window's accelerators and its menu bar, and
  // Alt+S stays with the Setup menu.
  button->setShortcut(QKeySequence());
  return button;
}

} // namespace

MainControls::MainControls(QWidget *clientArea, int screenWidth) : QObject(clientArea) {
  const std::vector<ControlDef> &defs = mainControls();
  controls_.reserve(defs.size());
  ids_.reserve(defs.size());
  for (const ControlDef &def : defs) {
    QWidget *w = nullptr;
    switch (def.kind) {
    case ControlKind::kStatic:
    // The main window holds none of the dialogs' own kinds; a static stands where one would be.
    case ControlKind::kComboList:
    case ControlKind::kIcon:
    case ControlKind::kBlackFrame:
      w = makeStatic(def, clientArea);
      break;
    case ControlKind::kPushButton: {
      QPushButton *button = makePushButton(def, clientArea);
      const int id = def.id;
      connect(button, &QPushButton::clicked, this, [this, id] { emit command(id); });
      w = button;
      break;
    }
    case ControlKind::kGroupBox:
      if (def.id == kNoControlId) {
        w = new QGroupBox(caption(def), clientArea);
      } else {
        auto *group = new RadioGroup(def.id, clientArea);
        group->setTitle(caption(def));
        connect(group, &RadioGroup::radioClicked, this, &MainControls::radioClicked);
        w = group;
      }
      break;
    case ControlKind::kRadio: {
      auto *radio = new QRadioButton(caption(def), clientArea);
      if (auto *group = qobject_cast<RadioGroup *>(byId(def.group)))
        group->addRadio(radio, def.id);
      w = radio;
      break;
    }
    case ControlKind::kLineEdit: {
      auto *edit = new CommandLineEdit(def.id, clientArea, def.capacity);
      connect(edit, &CommandLineEdit::notify, this, &MainControls::command);
      w = edit;
      break;
    }
    case ControlKind::kMultiLineEdit: {
      auto *edit = new DescriptionEdit(def.id, clientArea, def.capacity);
      connect(edit, &DescriptionEdit::notify, this, &MainControls::command);
      w = edit;
      break;
    }
    }
    w->setGeometry(def.x, def.y, controlWidth(def, screenWidth), def.h);
    // Each control paints its own background, as a control window does, so repainting one (a
    // new elapsed time, a focus change) never makes the chart beneath it draw again.
    w->setBackgroundRole(QPalette::Base);
    w->setAutoFillBackground(true);
    w->show();
    controls_.push_back(w);
    ids_.push_back(def.id);
  }

  statusText = qobject_cast<QLabel *>(byId(id::kStatusText));
  currentTimeText = qobject_cast<QLabel *>(byId(id::kCurrentTimeText));
  runButton = qobject_cast<QPushButton *>(byId(id::kRun));
  stopButton = qobject_cast<QPushButton *>(byId(id::kStop));
  nextSpeedButton = qobject_cast<QPushButton *>(byId(id::kNextSpeed));
  fastButton = qobject_cast<QPushButton *>(byId(id::kFastRotation));
  valve1NextButton = qobject_cast<QPushButton *>(byId(id::kValve1Next));
  valve2NextButton = qobject_cast<QPushButton *>(byId(id::kValve2Next));
  rotationGroup = qobject_cast<RadioGroup *>(byId(id::kRotationGroup));
  directionGroup = qobject_cast<RadioGroup *>(byId(id::kDirectionGroup));
  cycleEdit = qobject_cast<CommandLineEdit *>(byId(id::kCycleEdit));
  valve1Edit = qobject_cast<CommandLineEdit *>(byId(id::kValve1Edit));
  valve2Edit = qobject_cast<CommandLineEdit *>(byId(id::kValve2Edit));
  pumpEdit = qobject_cast<CommandLineEdit *>(byId(id::kPumpEdit));
  speedEdit = qobject_cast<CommandLineEdit *>(byId(id::kSpeedEdit));
  descriptionEdit = qobject_cast<DescriptionEdit *>(byId(id::kDescriptionEdit));
}

QWidget *MainControls::control(int index) const {
  if (index < 0 || index >= count())
    return nullptr;
  return controls_[static_cast<std::size_t>(index)];
}

QWidget *MainControls::byId(int id) const {
  if (id == kNoControlId)
    return nullptr;
  for (std::size_t i = 0; i < ids_.size(); ++i)
    if (ids_[i] == id)
      return controls_[i];
  return nullptr;
}

} // namespace tavelor
