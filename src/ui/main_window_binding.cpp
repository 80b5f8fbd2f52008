// The binding of the main window's controls and menu to the working method, and the Methods
// menu entries.
#include "cycle/chart_geometry.h"
#include "model/ids.h"
#include "model/method_table.h"
#include "ui/chart_canvas.h"
#include "ui/command_menu.h"
#include "ui/edit_fields.h"
#include "ui/main_controls.h"
#include "ui/main_window.h"

namespace tavelor {

namespace {

constexpr int kScheduleEdits[] = {id::kCycleEdit, id::kValve1Edit, id::kValve2Edit,
                                  id::kSpeedEdit, id::kPumpEdit};

// An id not listed here falls to the description, so the caller checks the id's range first.
MethodText &boundText(MethodRecord &m, int editId) {
  switch (editId) {
  case id::kCycleEdit: return m.cycleText;
  case id::kValve1Edit: return m.valve1Text;
  case id::kValve2Edit: return m.valve2Text;
  case id::kSpeedEdit: return m.speedText;
  case id::kPumpEdit: return m.pumpText;
  default: return m.description;
  }
}

} // namespace

// Each report copies only the reporting field's text, but the modified flags of all five schedule
// fields are gathered and cleared together. Typing therefore prepares the schedule and redraws the
// chart once, at the next report from one of those fields; a report with no typing before it only
// copies text. The description returns early and touches neither schedule nor chart.
void MainWindow::bindText(int id) {
  if (id < id::kCycleEdit || id > id::kDescriptionEdit)
    return;
  MethodRecord &method = records_.workingMethod;
  if (id == id::kDescriptionEdit) {
    method.description.assign(controls_->descriptionEdit->recordText());
    return;
  }
  auto *edit = static_cast<CommandLineEdit *>(controls_->byId(id));
  boundText(method, id).assign(edit->recordText());

  bool modified = false;
  for (int editId : kScheduleEdits)
    modified = static_cast<CommandLineEdit *>(controls_->byId(editId))->isModified() || modified;
  for (int editId : kScheduleEdits)
    static_cast<CommandLineEdit *>(controls_->byId(editId))->setModified(false);
  if (modified) {
    prepareSchedule();
    canvas_->eraseCursor();
    canvas_->drawChart();
  }
}

// Reads the working method and the run state, so callers store their changes before calling it. A
// direction other than kLeft shows as right on the radios, while the menu further down checks
// neither item unless the value is exactly kLeft or kRight.
void MainWindow::refreshControls() {
  const MethodRecord &method = records_.workingMethod;
  if (method.direction.get() == kLeft)
    selectRadioOfPair(id::kRightDirection, id::kLeftDirection);
  else
    selectRadioOfPair(id::kLeftDirection, id::kRightDirection);
  // A running cycle and rotation by hand look the same on this pair.
  if (runState_ == kCycleRunning || runState_ == kRotatingByHand)
    selectRadioOfPair(id::kRotatingStop, id::kRotatingStart);
  else
    selectRadioOfPair(id::kRotatingStart, id::kRotatingStop);

  // Each setting notifies the binding, which copies the same text back.
  MethodRecord &m = records_.workingMethod;
  controls_->cycleEdit->setRecordText(m.cycleText.str());
  controls_->valve1Edit->setRecordText(m.valve1Text.str());
  controls_->valve2Edit->setRecordText(m.valve2Text.str());
  controls_->pumpEdit->setRecordText(m.pumpText.str());
  controls_->speedEdit->setRecordText(m.speedText.str());
  controls_->descriptionEdit->setRecordText(m.description.str());

  const OutputMode mode = records_.workingMethod.outputMode.get();
  for (int m : {id::kOutputVoltage, id::kPumpSpeed, id::kVolumePerMinute})
    menu_->setChecked(m, false);
  // The stored mode is itself the menu item's id; a value outside the range leaves all three items
  // unchecked.
  if (mode >= id::kOutputVoltage && mode <= id::kVolumePerMinute)
    menu_->setChecked(mode, true);
  const Direction direction = records_.workingMethod.direction.get();
  menu_->setChecked(id::kLeftDirection, false);
  menu_->setChecked(id::kRightDirection, false);
  if (direction == kLeft || direction == kRight)
    menu_->setChecked(direction, true);
}

void MainWindow::setOutputMode(OutputMode mode) {
  records_.workingMethod.outputMode.set(mode);
  refreshControls();
  canvas_->drawChart();
}

// lastIndex is the highest slot in use, not a count, and the entry of slot 0 must already be in
// the menu. Each entry goes before the previous one, so a lastIndex of 2 gives the order 2, 1, 0.
// The blank captions stand until labelMethodEntries fills them.
void MainWindow::buildMethodMenu() {
  const int last = records_.image.table.lastIndex;
  for (int k = 1; k <= last; ++k)
    menu_->insertBefore(methodEntryId(k), methodEntryId(k - 1), QStringLiteral(" "));
}

void MainWindow::labelMethodEntries() {
  const MethodTable &table = records_.image.table;
  for (int s = 0; s <= table.lastIndex; ++s) {
    menu_->setText(methodEntryId(s), fromRecordBytes(methodLabel(table, s)));
    menu_->setChecked(methodEntryId(s), false);
  }
  menu_->setChecked(methodEntryId(table.currentIndex), true);
}

// Replaces the working method with the table's current slot, so edits not yet stored in the table
// are lost; deleteMethod puts them in their slot before it comes here.
void MainWindow::refreshMethodMenu() {
  labelMethodEntries();
  records_.workingMethod = records_.image.table.methods[records_.image.table.currentIndex];
  refreshControls();
  prepareSchedule();
}

void MainWindow::selectMethod(int slot) {
  selectMethodSlot(records_, slot);
  refreshMethodMenu();
  canvas_->drawChart();
}

} // namespace tavelor
