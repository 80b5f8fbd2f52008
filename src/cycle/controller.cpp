#include "cycle/controller.h"

#include <cstdio>
#include <utility>

#include "cycle/silent_view.h"
#include "model/ids.h"

namespace tavelor {

namespace {

// The controller before a view is attached.
SilentView noView;

// Never ticks: the controller before a timer is attached.
class NoTimer final : public CycleTimer {
public:
  void start() override {}
  void stop() override {}
};

// Shared by all controllers, which is harmless because it holds no state.
NoTimer noTimer;

} // namespace

// The error is printed in decimal and the site in hexadecimal: error 101 at segment 1, offset 0x2F
// reads "Runtime error 101 at 0001:002F."
std::string runtimeErrorText(int error, ErrorSite site) {
  char text[64];
  std::snprintf(text, sizeof text, "Runtime error %d at %04X:%04X.", error, site.segment,
                site.offset);
  return text;
}

Controller::Controller(Environment env)
    : card_(env.card), clock_(env.clock), startupDirectory_(std::move(env.startupDirectory)),
      view_(&noView), timer_(&noTimer), portProber_(env.card.io()), prober_(&portProber_) {
  // These entries decide which radios exist: `setRadio` ignores an identifier that is not in the
  // map.
  for (int radio : {id::kRotatingStart, id::kRotatingStop, id::kLeftDirection, id::kRightDirection})
    radios_[radio] = false;
}

// Null goes back to the silent view, so `view_` can be used everywhere without a test. The new
// view is sent nothing here.
void Controller::setView(ControllerView *view) { view_ = view ? view : &noView; }

void Controller::setCycleTimer(CycleTimer *timer) { timer_ = timer ? timer : &noTimer; }

// Only the pointer is kept: an observer must be removed before it is destroyed. One added twice is
// listed twice, and `removeObserver` takes out both entries.
void Controller::addObserver(ControllerObserver *observer) {
  if (observer)
    observers_.push_back(observer);
}

void Controller::removeObserver(ControllerObserver *observer) { std::erase(observers_, observer); }

// A run still in progress is reported as stopped before the exit is, so observers can close it
// first. The number passed is one below the current cycle: during cycle 4 it is 3.
void Controller::finish() {
  if (runState_ == kCycleRunning)
    tell([&](ControllerObserver &o) { o.onRunStopped(StopCause::kExit, cycleNumber_ - 1); });
  tell([](ControllerObserver &o) { o.onExit(); });
}

LoadOutcome Controller::loadConfiguration() {
  // Starts from the card's present address, so there is a defined value to set afterwards even if
  // `loadConfig` leaves it alone.
  std::uint16_t port = card_.portAddress();
  const LoadOutcome outcome = loadConfig(startupDirectory_, records_, port);
  card_.setPortAddress(port);
  return outcome;
}

void Controller::setUp() {
  // The first write is nobody's action.
  actingAs({}, {}, [this] { withCause(EventSource::kSetup, [this] { setUpOutputs(); }); });
  probeAtStartup();
}

// The run state, the latch and the indexes are reset before the menu refresh, since that refresh
// writes the card from them.
void Controller::setUpOutputs() {
  runState_ = kStopped;
  card_.clearLatch();
  schedule_.speedIndex = 0;
  schedule_.valve1Index = 0;
  schedule_.valve2Index = 0;
  buildMethodMenu();
  // Labels and check mark, the working method, the controls and the schedule: the card is
  // written here for the first time.
  refreshMethodMenu();
}

void Controller::probeAtStartup() {
  const std::uint16_t port = card_.portAddress();
  // The answer may come after the controller is gone. The weak pointer is tested before `this` is
  // used, and the captured `port` keeps the report tied to the address that was asked.
  prober_->probe(port, [this, alive = std::weak_ptr(alive_), port](bool answers) {
    if (alive.lock())
      takeStartupProbe(port, answers);
  });
}

// The result is stored and observers are told before the warning, which may hold things up with a
// message box.
void Controller::takeStartupProbe(std::uint16_t port, bool answers) {
  probeOk_ = answers;
  tell([&](ControllerObserver &o) { o.onProbe(port, answers); });
  if (!answers)
    notify(MessageKind::kWarning, "Interface XLD-48 error");
}

// The actions that a menu command and the push button of the same identifier both reach.
bool Controller::runButtonAction(int id) {
  // The return value says whether the identifier was handled; `menuCommand` goes on to its own
  // commands only on false.
  switch (id) {
  case id::kRun:
    startCycle();
    return true;
  case id::kStop:
    stopCycle();
    return true;
  case id::kNextSpeed:
    nextSpeed();
    return true;
  case id::kFastRotation:
    fastRotation();
    return true;
  case id::kValve1Next:
    stepValves(true, false);
    return true;
  case id::kValve2Next:
    stepValves(false, true);
    return true;
  default:
    return false;
  }
}

void Controller::menuCommand(int id) {
  if (runButtonAction(id))
    return;
  switch (id) {
  case id::kConfigWrite:
    writeConfiguration();
    return;
  case id::kWorkingData:
    workingData();
    return;
  case id::kRotatingStart:
    selectRadioOfPair(id::kRotatingStop, id::kRotatingStart);
    return;
  case id::kRotatingStop:
    selectRadioOfPair(id::kRotatingStart, id::kRotatingStop);
    return;
  case id::kLeftDirection:
    selectRadioOfPair(id::kRightDirection, id::kLeftDirection);
    return;
  case id::kRightDirection:
    selectRadioOfPair(id::kLeftDirection, id::kRightDirection);
    return;
  case id::kOutputVoltage:
  case id::kPumpSpeed:
  case id::kVolumePerMinute:
    // The cast relies on these three menu identifiers having the same numbers as the `OutputMode`
    // values.
    setOutputMode(static_cast<OutputMode>(id));
    return;
  case id::kInsertMethod:
    insertMethod();
    return;
  case id::kDeleteMethod:
    deleteMethod();
    return;
  case id::kInterfaceSetup:
    interfaceSetup();
    return;
  case id::kCalibration:
    calibration();
    return;
  default:
    break;
  }
  // The identifiers of the method entries run downward, so the last entry has the lowest number. A
  // slot beyond the table's last index is ignored.
  if (id >= id::kMethodEntryLast && id <= id::kMethodEntryFirst) {
    const int slot = slotOfMethodEntry(id);
    if (slot <= records_.image.table.lastIndex)
      selectMethod(slot);
  }
}

void Controller::buttonCommand(int id) { runButtonAction(id); }

ConfigResult Controller::writeConfiguration() {
  const ConfigResult result = saveConfig(startupDirectory_, records_);
  // Observers learn of success and failure alike, and before any message is shown.
  tell([&](ControllerObserver &o) { o.onSave(result); });
  if (!result.ok()) {
    // The operator keeps the window, the running pump and every edit; the old file is intact.
    notify(MessageKind::kCritical,
           runtimeErrorText(result.error, kSaveErrorSite) + "\n" + result.path + ": " +
               result.reason,
           result.error);
  }
  return result;
}

// Runs `command` with messages diverted into `notice`, which comes back empty if nothing was
// reported. No box waits for an operator who may not be there.
std::optional<ControllerNotice> Controller::unattended(const std::function<void()> &command,
                                                       std::string_view by,
                                                       std::string_view claimedBy) {
  std::optional<ControllerNotice> notice;
  // Puts the previous target back even if the command throws, so `unattended_` never points at a
  // dead local. Nested calls work too: the inner one collects its own notice, then the outer one
  // continues.
  struct Restore {
    std::optional<ControllerNotice> *&current;
    std::optional<ControllerNotice> *outer;
    ~Restore() { current = outer; }
  } restore{unattended_, unattended_};
  unattended_ = &notice;
  actingAs(by, claimedBy, command);
  return notice;
}

void Controller::notify(MessageKind kind, std::string text, std::optional<int> error) {
  if (unattended_ == nullptr) {
    // Something that happened while a question is open (a lost link, a late probe answer)
    // waits for it to close: a box on top of a dialog would ask two things at once.
    heldMessages_.emplace_back(kind, std::move(text));
    if (questionDepth_ == 0)
      showHeldMessages();
    return;
  }
  // Only the first notice is kept; later ones during the same command are dropped.
  if (!*unattended_)
    *unattended_ = ControllerNotice{kind, std::move(text), error};
}

void Controller::showHeldMessages() {
  while (!heldMessages_.empty() && questionDepth_ == 0) {
    // The message leaves the queue before it is shown, so a call arriving while the box is open
    // cannot show it again. The loop tests the depth anew each time round.
    const std::pair<MessageKind, std::string> message = std::move(heldMessages_.front());
    heldMessages_.pop_front();
    ask([&] { view_->showMessage(message.first, message.second); });
  }
}

// Radio checks go through one helper: the check changes, then the group's action runs before
// the helper returns.
void Controller::setRadio(int radioId, bool checked) {
  auto radio = radios_.find(radioId);
  if (radio == radios_.end())
    return;
  radio->second = checked;
  view_->showRadioCheck(radioId, checked);
  runGroupAction(radioId);
}

// The group's action runs twice, first after the clearing, when neither radio of the pair is
// checked, then with the new choice in place.
void Controller::selectRadioOfPair(int clearId, int checkId) {
  setRadio(clearId, false);
  setRadio(checkId, true);
}

void Controller::radioClicked(int radioId) {
  const bool rotation = radioId == id::kRotatingStart || radioId == id::kRotatingStop;
  const bool direction = radioId == id::kLeftDirection || radioId == id::kRightDirection;
  if (!rotation && !direction)
    return;
  const int first = rotation ? id::kRotatingStart : id::kLeftDirection;
  // Relies on the two identifiers of a pair being consecutive. Unlike `selectRadioOfPair`, both
  // checks are settled first and the action runs once.
  for (int member : {first, first + 1}) {
    radios_[member] = member == radioId;
    view_->showRadioCheck(member, member == radioId);
  }
  runGroupAction(radioId);
}

void Controller::runGroupAction(int radioId) {
  // Anything that is not a rotation radio is taken as a direction radio, so callers must let only
  // those four identifiers through.
  if (radioId == id::kRotatingStart || radioId == id::kRotatingStop)
    onRotationChanged();
  else
    onDirectionChanged();
}

bool Controller::radioChecked(int radioId) const {
  // Uses `find` because `operator[]` would insert an entry, which a const method cannot do; an
  // unknown radio counts as unchecked.
  const auto radio = radios_.find(radioId);
  return radio != radios_.end() && radio->second;
}

void Controller::setMenuChecked(int itemId, bool checked) {
  menuMarks_[itemId] = checked;
  view_->setMenuChecked(itemId, checked);
}

bool Controller::menuChecked(int itemId) const {
  const auto mark = menuMarks_.find(itemId);
  return mark != menuMarks_.end() && mark->second;
}

void Controller::applyOutputs(Real6 value) {
  const MethodRecord &method = records_.workingMethod;
  card_.applyMethodOutputs(runState_, method, value, records_.liveSettings);
  if (observers_.empty())
    return;
  // Read back from the latch after the write, so observers hear what the card was given and not
  // what was asked for.
  const bool rotating = (card_.latch() & latch::kRotating) != 0;
  tell([&](ControllerObserver &o) { o.onOutputs(card_.dacWord(), rotating); });
}

void Controller::applyOutputs(bool callerTells) {
  writtenSpeed_ = schedule_.speedIndex;
  // Must be read before the write, as the comparison below decides whether the count changed. The
  // very first write is told even if the count is the same.
  const std::uint16_t before = card_.dacWord();
  const bool first = !outputsWritten_;
  outputsWritten_ = true;
  applyOutputs(schedule_.currentSpeed());
  // Taken out before the early return, so a held cause lasts for one write only and cannot explain
  // a later one.
  const std::optional<EventSource> held = std::exchange(heldCause_, std::nullopt);
  if (callerTells || observers_.empty() || (!first && card_.dacWord() == before))
    return;
  // A write of its own (a typed text, a mode, a method) explains its count; a repeat of the
  // schedule's speed gives the held count up for the reason it was held.
  const bool repeat = outputCause_ == EventSource::kCycle || outputCause_ == EventSource::kManual ||
                      outputCause_ == EventSource::kRotation;
  tellSpeed(repeat && held ? *held : outputCause_, Real6(), Real6());
}

void Controller::prepareSchedule() {
  // The schedule has to be derived first, because `applyOutputs` takes the current speed from it.
  // The chart's width goes in too: 1870 for a rectangle from 35 to 1905.
  deriveSchedule(schedule_, records_.workingMethod,
                 static_cast<std::int16_t>(chartRect_.right - chartRect_.left));
  applyOutputs();
}

} // namespace tavelor
