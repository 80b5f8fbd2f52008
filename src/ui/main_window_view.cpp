// The main window as the controller's view: texts, checks, the menu, the chart,
// message boxes and the dialogs.  Each dialog object lives for one call; its texts come back
// only when it ends with OK.
#include <QLabel>

#include "model/ids.h"
#include "resources/dialog_templates.h"
#include "ui/address_dialog.h"
#include "ui/chart_canvas.h"
#include "ui/command_menu.h"
#include "ui/dialog_template.h"
#include "ui/edit_fields.h"
#include "ui/help_viewer.h"
#include "ui/main_controls.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/radio_group.h"

namespace tavelor {

namespace {

// The name has to be one that dialogTemplate() knows, since its result is dereferenced at once.
const DialogTemplateDef &templateNamed(std::string_view name) { return *dialogTemplate(name); }

QString latin1(std::string_view text) { return fromRecordBytes(text); }

} // namespace

// Any end other than OK gives nullopt, so a caller can tell a cancelled dialog from one confirmed
// with an empty text.
std::optional<std::string> MainWindow::askOneText(std::string_view templateName, int fieldId) {
  std::string text;
  TemplateDialog dialog(templateNamed(templateName), this);
  dialog.bindText(fieldId, text);
  if (dialog.run() != kDialogOk)
    return std::nullopt;
  return text;
}

void MainWindow::setStatusText(std::string_view text) {
  controls_->statusText->setText(latin1(text));
}

void MainWindow::setTimeText(std::string_view text) {
  controls_->currentTimeText->setText(latin1(text));
}

// Returns what the field holds after the setting, read back from it, which may differ from the
// text passed in; an id without a field gives an empty string. showingField_ is true just while
// the field is being set, so a handler that runs inside that call can tell the program's change
// from the operator's typing.
std::string MainWindow::showFieldText(int fieldId, std::string_view text) {
  showingField_ = true;
  std::string held;
  // The description has an edit of its own. Any other id that byId() finds must belong to a
  // CommandLineEdit, because the cast below does not check the type.
  if (fieldId == id::kDescriptionEdit) {
    controls_->descriptionEdit->setRecordText(text);
    held = controls_->descriptionEdit->recordText();
  } else if (auto *edit = static_cast<CommandLineEdit *>(controls_->byId(fieldId))) {
    edit->setRecordText(text);
    held = edit->recordText();
  }
  showingField_ = false;
  return held;
}

// Every id other than the two rotation ones goes to the direction group, which ignores an id it
// does not hold. Just the named radio changes, so moving a check from one radio to its partner
// takes two calls.
void MainWindow::showRadioCheck(int radioId, bool checked) {
  RadioGroup *group = (radioId == id::kRotatingStart || radioId == id::kRotatingStop)
                          ? controls_->rotationGroup
                          : controls_->directionGroup;
  group->setRadioChecked(radioId, checked);
}

void MainWindow::setMenuChecked(int itemId, bool checked) { menu_->setChecked(itemId, checked); }

void MainWindow::setMenuText(int itemId, std::string_view text) {
  menu_->setText(itemId, latin1(text));
}

void MainWindow::insertMenuItem(int newId, int beforeId, std::string_view text) {
  menu_->insertBefore(newId, beforeId, latin1(text));
}

void MainWindow::removeMenuItem(int itemId) { menu_->remove(itemId); }

void MainWindow::drawChart() { canvas_->drawChart(); }

void MainWindow::moveCursor(std::int16_t x) { canvas_->moveCursor(x); }

void MainWindow::eraseCursor() { canvas_->eraseCursor(); }

// Message texts are read as UTF-8, unlike the status, time and menu texts, which go through
// latin1(). Every kind but kCritical gets the warning icon.
void MainWindow::showMessage(MessageKind kind, std::string_view text) {
  showMessageBox(this, QStringLiteral("Tavelor"),
                 QString::fromUtf8(text.data(), static_cast<int>(text.size())),
                 kind == MessageKind::kCritical ? QMessageBox::Critical : QMessageBox::Warning);
}

std::optional<std::string> MainWindow::askMethodName() {
  return askOneText(kMethodInsertTemplate, dialog_id::kMethodName);
}

std::optional<std::string> MainWindow::askMethodNumber() {
  return askOneText(kMethodDeleteTemplate, dialog_id::kMethodNumber);
}

bool MainWindow::editWorkingTexts(WorkingTexts &texts) {
  // The order must match that of WorkingTexts, since both are walked with one index: texts[0]
  // belongs to the cycle field and texts[4] to the speed field. A sixth text would need a sixth id
  // here.
  constexpr std::array<int, 5> fields = {dialog_id::kCycleField, dialog_id::kValve1Field,
                                         dialog_id::kValve2Field, dialog_id::kPumpField,
                                         dialog_id::kSpeedField};
  TemplateDialog dialog(templateNamed(kWorkTemplate), this);
  for (std::size_t i = 0; i < texts.size(); ++i)
    dialog.bindText(fields[i], texts[i]);
  return dialog.run() == kDialogOk;
}

std::optional<std::uint16_t> MainWindow::askAddress(std::uint16_t current,
                                                    const AddressPicked &picked) {
  AddressDialog dialog(current, picked, this);
  // The dialog lives on this stack frame. The member points to it just while run() is busy, so
  // that showAddressStatus() can reach it from there, and is cleared before the dialog is
  // destroyed.
  addressDialog_ = &dialog;
  const int end = dialog.run();
  addressDialog_ = nullptr;
  if (end != kDialogOk)
    return std::nullopt;
  return dialog.chosenAddress();
}

// A status that comes when no address dialog is open is dropped.
void MainWindow::showAddressStatus(bool answers) {
  if (addressDialog_)
    addressDialog_->showStatus(answers);
}

bool MainWindow::editCalibrationTexts(std::string &speedFactor, std::string &volumeFactor) {
  TemplateDialog dialog(templateNamed(kCalibrationTemplate), this);
  dialog.bindText(dialog_id::kSpeedFactor, speedFactor);
  dialog.bindText(dialog_id::kVolumeFactor, volumeFactor);
  return dialog.run() == kDialogOk;
}

void MainWindow::helpIndex() {
  // The viewer is made at the first request and used again for later ones.
  if (helpViewer_ == nullptr)
    helpViewer_ = new HelpViewer(this);
  helpViewer_->showIndex(QString::fromLatin1(kHelpFile));
}

void MainWindow::about() {
  TemplateDialog dialog(templateNamed(kAboutTemplate), this);
  dialog.run();
}

} // namespace tavelor
