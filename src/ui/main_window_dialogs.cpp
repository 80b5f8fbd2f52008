// The Methods menu operations and the dialogs of the main window. Each dialog object lives for
// one command; its texts come back only when it ends with OK.
#include <array>
#include <string>

#include "card/calibration_factor.h"
#include "model/ids.h"
#include "model/method_table.h"
#include "model/number_text.h"
#include "resources/dialog_templates.h"
#include "ui/address_dialog.h"
#include "ui/chart_canvas.h"
#include "ui/command_menu.h"
#include "ui/dialog_template.h"
#include "ui/edit_fields.h"
#include "ui/help_viewer.h"
#include "ui/main_window.h"
#include "ui/message_box.h"

namespace tavelor {

namespace {

const DialogTemplateDef &templateNamed(std::string_view name) { return *dialogTemplate(name); }

} // namespace

void MainWindow::insertMethod() {
  if (records_.image.table.lastIndex >= kMethodSlots - 1) {
    showMessageBox(this, QStringLiteral("Tavelor"), QStringLiteral("Too many methods"),
                   QMessageBox::Warning);
    return;
  }
  std::string name;
  TemplateDialog dialog(templateNamed(kMethodInsertTemplate), this);
  dialog.bindText(dialog_id::kMethodName, name);
  if (dialog.run() != kDialogOk || !insertMethodSlot(records_, name))
    return;
  // The new top entry goes above the former top entry; the refresh labels all of them.
  const int last = records_.image.table.lastIndex;
  menu_->insertBefore(methodEntryId(last), methodEntryId(last - 1), fromRecordBytes(name));
  refreshMethodMenu();
}

void MainWindow::deleteMethod() {
  if (records_.image.table.lastIndex == 0)
    return;
  std::string number;
  TemplateDialog dialog(templateNamed(kMethodDeleteTemplate), this);
  dialog.bindText(dialog_id::kMethodNumber, number);
  if (dialog.run() != kDialogOk)
    return;
  // The method on screen keeps its edits in its slot, also when another method is deleted.
  ControllerRecords changed = records_;
  changed.image.table.methods[changed.image.table.currentIndex] = changed.workingMethod;
  const int top = changed.image.table.lastIndex;
  if (!deleteMethodByNumber(changed, number))
    return;
  records_ = changed;
  menu_->remove(methodEntryId(top));
  refreshMethodMenu();
  // The working method may now be another one.
  canvas_->drawChart();
}

void MainWindow::workingData() {
  MethodRecord &m = records_.workingMethod;
  std::array<MethodText *, 5> texts = {&m.cycleText, &m.valve1Text, &m.valve2Text, &m.pumpText,
                                       &m.speedText};
  constexpr std::array<int, 5> fields = {dialog_id::kCycleField, dialog_id::kValve1Field,
                                         dialog_id::kValve2Field, dialog_id::kPumpField,
                                         dialog_id::kSpeedField};
  std::array<std::string, 5> buffer;
  TemplateDialog dialog(templateNamed(kWorkTemplate), this);
  for (std::size_t i = 0; i < buffer.size(); ++i) {
    buffer[i] = texts[i]->str();
    dialog.bindText(fields[i], buffer[i]);
  }
  if (dialog.run() != kDialogOk)
    return;
  for (std::size_t i = 0; i < buffer.size(); ++i)
    texts[i]->assign(buffer[i]);
  refreshControls();
  prepareSchedule();
  canvas_->drawChart();
}

void MainWindow::interfaceSetup() {
  {
    AddressDialog dialog(env_.card, this);
    dialog.run();
  }
  // Whatever the dialog's end: the live settings follow the address in force.
  records_.liveSettings.port.set(env_.card.portAddress);
}

void MainWindow::calibration() {
  DeviceSettings &live = records_.liveSettings;
  const FactorText shownSpeed = factorText(live.speedFactor);
  const FactorText shownVolume = factorText(live.volumeFactor);
  std::string speedText = shownSpeed.text;
  std::string volumeText = shownVolume.text;
  TemplateDialog dialog(templateNamed(kCalibrationTemplate), this);
  dialog.bindText(dialog_id::kSpeedFactor, speedText);
  dialog.bindText(dialog_id::kVolumeFactor, volumeText);
  if (dialog.run() != kDialogOk)
    return;
  live.speedFactor = takeFactor(live.speedFactor, shownSpeed, speedText);
  live.volumeFactor = takeFactor(live.volumeFactor, shownVolume, volumeText);
  // The card gets the new factors at the next output write.
  canvas_->drawChart();
}

void MainWindow::helpIndex() {
  if (helpViewer_ == nullptr)
    helpViewer_ = new HelpViewer(this);
  helpViewer_->showIndex(QString::fromLatin1(kHelpFile));
}

void MainWindow::about() {
  TemplateDialog dialog(templateNamed(kAboutTemplate), this);
  dialog.run();
}

} // namespace tavelor
