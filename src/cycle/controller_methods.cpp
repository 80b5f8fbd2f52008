// The binding of the controls and the menu to the working method, the Methods menu and the
// dialogs' operations.
#include "cycle/controller.h"
#include "model/calibration_factor.h"
#include "model/ids.h"
#include "model/method_table.h"
#include "model/number_text.h"

namespace tavelor {

namespace {

MethodText *boundText(MethodRecord &m, int fieldId) {
  switch (fieldId) {
  case id::kCycleEdit:
    return &m.cycleText;
  case id::kValve1Edit:
    return &m.valve1Text;
  case id::kValve2Edit:
    return &m.valve2Text;
  case id::kSpeedEdit:
    return &m.speedText;
  case id::kPumpEdit:
    return &m.pumpText;
  case id::kDescriptionEdit:
    return &m.description;
  default:
    return nullptr;
  }
}

} // namespace

void Controller::fieldNotified(int fieldId, std::string_view text, bool modified) {
  MethodText *bound = boundText(records_.workingMethod, fieldId);
  if (bound == nullptr)
    return;
  // The description field shows line breaks its own way and may show less than the record
  // holds; until the operator edits it, what it shows is the stored text, byte for byte.
  if (fieldId == id::kDescriptionEdit && !modified)
    return;
  const bool edited = runState_ == kCycleRunning && bound->view() != text;
  const std::string before = edited ? bound->str() : std::string();
  bound->assign(text);
  if (edited)
    tell([&](ControllerObserver &o) { o.onEdit(fieldId, before, bound->view()); });
  if (fieldId != id::kDescriptionEdit && modified) {
    withCause(EventSource::kTyped, [this] { prepareSchedule(); });
    view_->eraseCursor();
    view_->drawChart();
  }
}

void Controller::typeField(int fieldId, std::string_view text) {
  if (boundText(records_.workingMethod, fieldId) == nullptr)
    return;
  const std::string held = view_->showFieldText(fieldId, text);
  fieldNotified(fieldId, held, true);
}

void Controller::showField(int fieldId, MethodText &text) {
  // The binding takes back what a schedule field holds; the description keeps its bytes.
  const std::string held = view_->showFieldText(fieldId, text.view());
  if (fieldId != id::kDescriptionEdit)
    text.assign(held);
}

void Controller::refreshControls() {
  const MethodRecord &method = records_.workingMethod;
  if (method.direction.get() == kLeft)
    selectRadioOfPair(id::kRightDirection, id::kLeftDirection);
  else
    selectRadioOfPair(id::kLeftDirection, id::kRightDirection);
  if (runState_ == kCycleRunning || runState_ == kRotatingByHand)
    selectRadioOfPair(id::kRotatingStop, id::kRotatingStart);
  else
    selectRadioOfPair(id::kRotatingStart, id::kRotatingStop);

  MethodRecord &m = records_.workingMethod;
  showField(id::kCycleEdit, m.cycleText);
  showField(id::kValve1Edit, m.valve1Text);
  showField(id::kValve2Edit, m.valve2Text);
  showField(id::kPumpEdit, m.pumpText);
  showField(id::kSpeedEdit, m.speedText);
  showField(id::kDescriptionEdit, m.description);

  const OutputMode mode = records_.workingMethod.outputMode.get();
  for (int item : {id::kOutputVoltage, id::kPumpSpeed, id::kVolumePerMinute})
    setMenuChecked(item, false);
  if (mode >= id::kOutputVoltage && mode <= id::kVolumePerMinute)
    setMenuChecked(mode, true);
  const Direction direction = records_.workingMethod.direction.get();
  setMenuChecked(id::kLeftDirection, false);
  setMenuChecked(id::kRightDirection, false);
  if (direction == kLeft || direction == kRight)
    setMenuChecked(direction, true);
}

void Controller::setOutputMode(OutputMode mode) {
  const OutputMode before = records_.workingMethod.outputMode.get();
  records_.workingMethod.outputMode.set(mode);
  if (mode != before)
    tell([&](ControllerObserver &o) { o.onOutputMode(before, mode); });
  withCause(EventSource::kMode, [this] { refreshControls(); });
  view_->drawChart();
}

void Controller::buildMethodMenu() {
  const int last = records_.image.table.lastIndex;
  for (int k = 1; k <= last; ++k)
    view_->insertMenuItem(methodEntryId(k), methodEntryId(k - 1), " ");
}

void Controller::labelMethodEntries() {
  const MethodTable &table = records_.image.table;
  for (int s = 0; s <= table.lastIndex; ++s) {
    view_->setMenuText(methodEntryId(s), methodLabel(table, s));
    setMenuChecked(methodEntryId(s), false);
  }
  setMenuChecked(methodEntryId(table.currentIndex), true);
}

void Controller::refreshMethodMenu() {
  labelMethodEntries();
  records_.workingMethod = records_.image.table.methods[records_.image.table.currentIndex];
  withCause(EventSource::kMethod, [this] {
    refreshControls();
    prepareSchedule();
  });
}

void Controller::selectMethod(int slot) {
  selectMethodSlot(records_, slot);
  refreshMethodMenu();
  view_->drawChart();
  tellMethod(MethodChange::kSelect, records_.image.table.currentIndex);
}

void Controller::insertMethod(std::optional<std::string> given) {
  if (records_.image.table.lastIndex >= kMethodSlots - 1) {
    notify(MessageKind::kWarning, "Too many methods");
    return;
  }
  const std::optional<std::string> name =
      given ? std::move(given) : ask([this] { return view_->askMethodName(); });
  if (!name || !insertMethodSlot(records_, *name))
    return;
  // The new top entry goes above the former top entry; the refresh labels all of them.
  const int last = records_.image.table.lastIndex;
  view_->insertMenuItem(methodEntryId(last), methodEntryId(last - 1), *name);
  refreshMethodMenu();
  tellMethod(MethodChange::kInsert, 0);
}

MethodDeletion Controller::deleteMethod(std::optional<std::string> given) {
  if (records_.image.table.lastIndex == 0)
    return MethodDeletion::kSingleMethod;
  const std::optional<std::string> number =
      given ? std::move(given) : ask([this] { return view_->askMethodNumber(); });
  if (!number)
    return MethodDeletion::kCancelled;
  // The method on screen keeps its edits in its slot, also when another method is deleted.
  ControllerRecords changed = records_;
  changed.image.table.methods[changed.image.table.currentIndex] = changed.workingMethod;
  const int top = changed.image.table.lastIndex;
  if (!deleteMethodByNumber(changed, *number))
    return textToInteger(*number).errorPos != 0 ? MethodDeletion::kNotANumber
                                                : MethodDeletion::kNoSuchNumber;
  const int removed = top - textToInteger(*number).value;
  const std::string removedName = records_.image.table.names[removed].str();
  records_ = changed;
  view_->removeMenuItem(methodEntryId(top));
  refreshMethodMenu();
  // The working method may now be another one.
  view_->drawChart();
  tell([&](ControllerObserver &o) { o.onMethod(MethodChange::kDelete, removed, removedName); });
  return MethodDeletion::kDeleted;
}

void Controller::tellMethod(MethodChange change, int slot) {
  const std::string name = records_.image.table.names[static_cast<std::size_t>(slot)].str();
  tell([&](ControllerObserver &o) { o.onMethod(change, slot, name); });
}

void Controller::workingData(const std::optional<WorkingAnswers> &answers) {
  MethodRecord &m = records_.workingMethod;
  const std::array<MethodText *, 5> texts = {&m.cycleText, &m.valve1Text, &m.valve2Text,
                                             &m.pumpText, &m.speedText};
  constexpr std::array<int, 5> fields = {id::kCycleEdit, id::kValve1Edit, id::kValve2Edit,
                                         id::kPumpEdit, id::kSpeedEdit};
  WorkingTexts buffer;
  for (std::size_t i = 0; i < buffer.size(); ++i)
    buffer[i] = texts[i]->str();
  if (answers) {
    for (std::size_t i = 0; i < buffer.size(); ++i)
      if (answers->texts[i])
        buffer[i] = *answers->texts[i];
  } else if (!ask([&] { return view_->editWorkingTexts(buffer); })) {
    return;
  }
  for (std::size_t i = 0; i < buffer.size(); ++i) {
    // An edit of the running cycle's texts, as typing one into its field is.
    const bool edited = runState_ == kCycleRunning && texts[i]->view() != buffer[i];
    const std::string before = edited ? texts[i]->str() : std::string();
    texts[i]->assign(buffer[i]);
    if (edited)
      tell([&](ControllerObserver &o) { o.onEdit(fields[i], before, texts[i]->view()); });
  }
  withCause(EventSource::kTyped, [this] {
    refreshControls();
    prepareSchedule();
  });
  view_->drawChart();
}

std::optional<bool> Controller::interfaceSetup(std::optional<std::uint16_t> pick) {
  const std::uint16_t before = card_.portAddress();
  std::optional<bool> answered;
  if (pick) {
    answered = pickAddress(*pick);
  } else {
    addressQuestion_ = AddressQuestion{++addressQuestions_, before, {}};
    const std::optional<std::uint16_t> taken = ask([&] {
      return view_->askAddress(before, [this](std::uint16_t address) { addressPicked(address); });
    });
    const AddressQuestion asked = std::move(*addressQuestion_);
    addressQuestion_.reset();
    // OK takes the address picked without a test: also while the card there is not ready.
    if (taken)
      card_.setPortAddress(*taken);
    const auto probed = asked.probes.find(card_.portAddress());
    if (probed != asked.probes.end())
      answered = probed->second;
  }
  if (card_.portAddress() != before)
    tell([&](ControllerObserver &o) { o.onAddress(before, card_.portAddress()); });
  // Whatever the dialog's end: the live settings follow the address in force.
  records_.liveSettings.port.set(card_.portAddress());
  if (answered) {
    probeOk_ = *answered;
    tell([&](ControllerObserver &o) { o.onProbe(card_.portAddress(), *answered); });
  }
  return answered;
}

void Controller::addressPicked(std::uint16_t address) {
  if (!addressQuestion_)
    return;
  addressQuestion_->shown = address;
  const unsigned number = addressQuestion_->number;
  prober_->probe(address, [this, alive = std::weak_ptr(alive_), number, address](bool answers) {
    if (alive.lock())
      takeAddressProbe(number, address, answers);
  });
}

void Controller::takeAddressProbe(unsigned number, std::uint16_t address, bool answers) {
  // An answer after its dialog has closed finds nobody to tell.
  if (!addressQuestion_ || addressQuestion_->number != number)
    return;
  addressQuestion_->probes[address] = answers;
  // A late answer for an address no longer shown would describe the wrong one.
  if (address == addressQuestion_->shown)
    view_->showAddressStatus(answers);
}

std::optional<bool> Controller::pickAddress(std::uint16_t pick) {
  // The dialog reads the address in force as it opens (its status line), then the pick.
  prober_->probe(card_.portAddress(), [](bool) {});
  struct Pending {
    bool asking = true;
    std::optional<bool> answer;
  };
  auto pending = std::make_shared<Pending>();
  prober_->probe(pick, [this, alive = std::weak_ptr(alive_), pending, pick](bool answers) {
    if (pending->asking) {
      pending->answer = answers;
      return;
    }
    // A network card's answer after the request: it still tells about the address in force.
    if (!alive.lock() || card_.portAddress() != pick)
      return;
    probeOk_ = answers;
    tell([&](ControllerObserver &o) { o.onProbe(pick, answers); });
  });
  pending->asking = false;
  card_.setPortAddress(pick); // OK
  return pending->answer;
}

std::optional<CalibrationTaken>
Controller::calibration(const std::optional<CalibrationAnswers> &answers) {
  DeviceSettings &live = records_.liveSettings;
  const FactorText shownSpeed = factorText(live.speedFactor);
  const FactorText shownVolume = factorText(live.volumeFactor);
  std::string speedText = shownSpeed.text;
  std::string volumeText = shownVolume.text;
  if (answers) {
    speedText = answers->speedFactor.value_or(speedText);
    volumeText = answers->volumeFactor.value_or(volumeText);
  } else if (!ask([&] { return view_->editCalibrationTexts(speedText, volumeText); })) {
    return std::nullopt;
  }
  const CalibrationTaken taken{factorTaken(shownSpeed, speedText),
                               factorTaken(shownVolume, volumeText)};
  const DeviceSettings before = live;
  live.speedFactor = takeFactor(live.speedFactor, shownSpeed, speedText);
  live.volumeFactor = takeFactor(live.volumeFactor, shownVolume, volumeText);
  if (!(live.speedFactor == before.speedFactor) || !(live.volumeFactor == before.volumeFactor))
    tell([&](ControllerObserver &o) { o.onCalibration(before, live); });
  // The card gets the new factors at the next output write, whose new count they explain.
  if (!heldCause_)
    heldCause_ = EventSource::kCalibration;
  view_->drawChart();
  return taken;
}

} // namespace tavelor
