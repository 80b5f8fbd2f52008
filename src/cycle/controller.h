#pragma once
// The program's controller: the records, the schedule, the run state, the radio checks and menu
// marks, the card and the tick clock, and every operation the window's commands reach.  It
// shows everything through a ControllerView, so a window, a test or a remote command drive the
// same code and make the same card accesses.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "card/card_prober.h"
#include "card/interface_card.h"
#include "cycle/chart_geometry.h"
#include "cycle/controller_observer.h"
#include "cycle/controller_view.h"
#include "cycle/cycle_tick.h"
#include "cycle/cycle_timer.h"
#include "cycle/schedule.h"
#include "model/config_file.h"
#include "model/records.h"
#include "model/tick_clock.h"

namespace tavelor {

// Places in the program named in the runtime error report.
struct ErrorSite {
  std::uint16_t segment;
  std::uint16_t offset;
};
inline constexpr ErrorSite kLoadErrorSite{0x0001, 0x0E3A};
inline constexpr ErrorSite kSaveErrorSite{0x0001, 0x0F12};
// "Runtime error %d at %04X:%04X."
std::string runtimeErrorText(int error, ErrorSite site);

// What an operation would have shown in a message box, handed back instead when the command
// came from outside: `error` is the runtime error number the box reports, when it reports one.
struct ControllerNotice {
  MessageKind kind = MessageKind::kWarning;
  std::string text;
  std::optional<int> error;
};

// A dialog's answers given instead of asked (a request): a text given replaces the one the
// dialog would show; a text not given is taken as the dialog shows it, as OK without touching
// that field does.
struct WorkingAnswers {
  std::array<std::optional<std::string>, 5> texts; // in the WorkingTexts order
};
struct CalibrationAnswers {
  std::optional<std::string> speedFactor;
  std::optional<std::string> volumeFactor;
};
// What OK in Calibration did: nothing when it was cancelled; otherwise which texts it took (a
// text not taken leaves its factor as it was).
struct CalibrationTaken {
  bool speedFactor = false;
  bool volumeFactor = false;
};
// How Delete method ended: only kDeleted deleted anything, the others silently.
enum class MethodDeletion { kDeleted, kSingleMethod, kCancelled, kNotANumber, kNoSuchNumber };

// What one cycle tick did.
struct CycleTickStep {
  Real6 t;                  // elapsed cycle time in minutes
  DueValves due;            // the valves pulsed on this tick
  std::int16_t cursorX = 0; // the cursor's column for t
  bool restarted = false;   // the cycle length was reached: indexes 0, start taken anew
};

class Controller {
public:
  struct Environment {
    InterfaceCard &card;
    const TickClock &clock;
    std::string startupDirectory; // where korvent.ini is read and written
  };

  explicit Controller(Environment env);
  Controller(const Controller &) = delete;
  Controller &operator=(const Controller &) = delete;

  // The view that shows this controller; nullptr shows nothing.  Set before set-up.
  void setView(ControllerView *view);
  // The timer whose ticks drive a running cycle; nullptr: a cycle never ticks.  It must
  // outlive the controller or be detached first.
  void setCycleTimer(CycleTimer *timer);
  // Observers hear what the controller did, in the order they were added.
  void addObserver(ControllerObserver *observer);
  void removeObserver(ControllerObserver *observer);
  // How the card's identification is asked for; nullptr (the default) reads the card's port
  // at once.  Set before set-up; it must outlive the controller.
  void setProber(CardProber *prober) { prober_ = prober ? prober : &portProber_; }
  CardProber &prober() const { return *prober_; }
  // Asked on the tick where a cycle reaches its length, after that tick's steps and the
  // restart's resetting of the indexes, with the cycles the run has completed: it may stop the
  // run there (Stop, as at that tick), which then takes the restart's place.  Empty: every
  // cycle end restarts.
  void setCycleEndHook(std::function<void(std::uint32_t cyclesCompleted)> hook) {
    cycleEndHook_ = std::move(hook);
  }
  // The chart's rectangle in the client area, from the screen size; set before set-up.
  void setChartRect(const ChartRect &rect) { chartRect_ = rect; }

  // Start-up: the records from the configuration file (or the defaults), then set-up, which
  // writes the card for the first time and probes it.  A card that answers later gets its
  // warning then; set-up does not wait for it.
  LoadOutcome loadConfiguration();
  void setUp();

  // A menu command or accelerator (other than Exit, Help Index and About, which are the
  // window's own), and a push button's click.  Unknown identifiers do nothing.
  void menuCommand(int id);
  void buttonCommand(int id);
  // A click on a radio: it becomes checked and its partner clear, then the group's action.
  void radioClicked(int radioId);
  // An edit field reported its text (967 the description, 962 to 966 the schedule fields);
  // `modified` says that the operator changed one of the schedule fields since the last report,
  // or, for the description, that the operator has edited it since it was last shown.  An unedited
  // description's report changes nothing: the record keeps the text as it was given.
  void fieldNotified(int fieldId, std::string_view text, bool modified);
  // A field takes `text` as the operator's typing gives it (the remote control): the field
  // shows it, then the binding runs as for a modified field.
  void typeField(int fieldId, std::string_view text);

  // Who works the window's keys and menus: "keyboard:<login>" in the window programs; empty
  // (nobody) in a program without a keyboard.  Set at start-up.
  void setOperatorOrigin(std::string origin) { operatorOrigin_ = std::move(origin); }

  // Runs a command that came from outside (the control socket, the broker): the command does
  // what its key does, but nothing it would show in a box is shown; the first such text comes
  // back instead. Nobody sits at a box a script opened, and a box would stop the program's loop.
  // `by` names who asked ("socket:<user>", "mqtt", "web", "queue", "alarm"); `claimedBy` is a
  // name the sender gave itself that nothing vouches for ("" when it gave none).
  std::optional<ControllerNotice> unattended(const std::function<void()> &command,
                                             std::string_view by, std::string_view claimedBy = {});
  // True while such a command runs (the record says who asked).
  bool inUnattended() const { return unattended_ != nullptr; }
  // True while the controller asks the operator something through its view (a dialog or a
  // message box is open): requests from outside are refused meanwhile, and a message to show
  // waits until the question is closed.
  bool questionOpen() const { return questionDepth_ > 0; }
  // Who caused what the controller does now: the innermost of an unattended command's `by`, the
  // cycle's own step ("cycle") and the set-up (nobody, ""); else the operator's origin.
  std::string_view requester() const { return acting_ ? actor_ : operatorOrigin_; }
  // The name the requester's sender claimed, when it claimed one.
  std::string_view claimedBy() const { return acting_ ? claimed_ : std::string_view(); }

  // The operations.
  void startCycle();
  void stopCycle();
  void onRotationChanged();
  void onDirectionChanged();
  CycleTickStep onCycleTick();
  void nextSpeed();
  void fastRotation();
  void stepValves(bool valve1, bool valve2);
  void selectMethod(int slot);
  // The dialogs' operations: with no answer the view asks the operator; with one (a request)
  // no dialog is shown and the operation goes on from it exactly as from the operator's OK.
  void insertMethod(std::optional<std::string> name = std::nullopt);
  MethodDeletion deleteMethod(std::optional<std::string> number = std::nullopt);
  void setOutputMode(OutputMode mode);
  void workingData(const std::optional<WorkingAnswers> &answers = std::nullopt);
  // The address picked in the dialog's list, then OK: the card is read as the dialog reads it
  // (the address in force as it opens, then the pick).  Gives the pick's probe answer when it
  // has come by the end (a network card answers later: the answer is then taken when it comes,
  // if the address is still in force).
  std::optional<bool> interfaceSetup(std::optional<std::uint16_t> pick = std::nullopt);
  std::optional<CalibrationTaken>
  calibration(const std::optional<CalibrationAnswers> &answers = std::nullopt);
  void prepareSchedule();
  void refreshControls();
  void refreshMethodMenu();
  // Config write; a failure is reported and everything goes on.
  ConfigResult writeConfiguration();
  // A network card's link was lost: a running cycle stops as Stop does and `message` is shown
  // once.  False, and nothing done, when no cycle runs.
  bool stopForLostCard(std::string_view message);
  // The program ends: a running cycle is reported stopped, then the end itself.  No card access.
  void finish();

  // State.
  const ControllerRecords &records() const { return records_; }
  const Schedule &schedule() const { return schedule_; }
  RunState runState() const { return runState_; }
  std::uint8_t controlLatch() const { return card_.latch(); }
  std::uint32_t cycleStartTick() const { return cycleStartTick_; }
  // When Run started the cycles that run now (or ran last).
  std::uint32_t runStartTick() const { return runStartTick_; }
  const std::string &lastTimeText() const { return lastTimeText_; }
  // What the card's identification read found last (at start-up, in Interface setup).
  bool probeOk() const { return probeOk_; }
  // The cycle that runs now, 1 for the first; 0 before the first Run.
  std::uint32_t cycleNumber() const { return cycleNumber_; }
  const ChartRect &chartRect() const { return chartRect_; }
  const std::string &startupDirectory() const { return startupDirectory_; }
  bool radioChecked(int radioId) const;
  bool menuChecked(int itemId) const;
  InterfaceCard &card() const { return card_; }
  const TickClock &clock() const { return clock_; }

private:
  void applyOutputs(Real6 value);
  // The schedule's speed in force; the speeds entry it wrote is kept for the tick's events.  A
  // new DAC count is told with its cause unless `callerTells` (the cycle's step, Next by hand).
  void applyOutputs(bool callerTells = false);
  void setRadio(int radioId, bool checked);
  void selectRadioOfPair(int clearId, int checkId);
  void runGroupAction(int radioId);
  bool runButtonAction(int id);
  void setMenuChecked(int itemId, bool checked);
  // Every message box of an operation goes through here: the view shows it, or an unattended
  // command takes it back.
  void notify(MessageKind kind, std::string text, std::optional<int> error = std::nullopt);
  void showHeldMessages();
  // Every question to the operator goes through here: it is open while `f` runs, and what had
  // to wait for it is shown when the last one closes.
  template <typename F> auto ask(F &&f) {
    struct Open {
      Controller &c;
      explicit Open(Controller &controller) : c(controller) { ++c.questionDepth_; }
      ~Open() {
        if (--c.questionDepth_ == 0 && !c.heldMessages_.empty())
          c.showHeldMessages();
      }
    } open(*this);
    return f();
  }
  // The address dialog's picks and their answers; `number` tells one dialog from the next.
  void addressPicked(std::uint16_t address);
  void takeAddressProbe(unsigned number, std::uint16_t address, bool answers);
  void showField(int fieldId, MethodText &text);
  void buildMethodMenu();
  void labelMethodEntries();
  void setUpOutputs();
  void probeAtStartup();
  void takeStartupProbe(std::uint16_t port, bool answers);
  CycleTickStep cycleTick();
  void tellRunStateChange(RunState before);
  void tellTickEvents(const CycleTickStep &step, std::int16_t speedWritten);
  void tellSpeed(EventSource source, Real6 due, Real6 at);
  // `f` writes the outputs for `cause`, unless an operation around it has given its own cause
  // already (a mode change redraws the radios; their writes are the mode's) and `overrides` is
  // false.
  template <typename F> void withCause(EventSource cause, F &&f, bool overrides = false) {
    if (causeSet_ && !overrides) {
      f();
      return;
    }
    const EventSource outer = std::exchange(outputCause_, cause);
    const bool outerSet = std::exchange(causeSet_, true);
    f();
    outputCause_ = outer;
    causeSet_ = outerSet;
  }
  void tellMethod(MethodChange change, int slot);
  std::optional<bool> pickAddress(std::uint16_t pick);
  // `f` runs as done by `by`; the origin before it is back afterwards, also when `f` throws.
  template <typename F> void actingAs(std::string_view by, std::string_view claimedBy, F &&f) {
    struct Restore {
      Controller &c;
      std::string actor, claimed;
      bool acting;
      ~Restore() {
        c.actor_ = std::move(actor);
        c.claimed_ = std::move(claimed);
        c.acting_ = acting;
      }
    } restore{*this, std::exchange(actor_, std::string(by)),
              std::exchange(claimed_, std::string(claimedBy)), std::exchange(acting_, true)};
    f();
  }
  template <typename F> void tell(F &&f) {
    for (ControllerObserver *o : observers_)
      f(*o);
  }

  InterfaceCard &card_;
  const TickClock &clock_;
  std::string startupDirectory_;
  ControllerView *view_;
  CycleTimer *timer_;
  ControllerRecords records_{};
  Schedule schedule_{};
  RunState runState_{0};
  std::uint32_t cycleStartTick_ = 0;
  std::uint32_t runStartTick_ = 0;
  std::string lastTimeText_;
  ChartRect chartRect_{};
  std::map<int, bool> radios_;
  std::map<int, bool> menuMarks_;
  std::vector<ControllerObserver *> observers_;
  std::function<void(std::uint32_t)> cycleEndHook_;
  std::uint32_t cycleNumber_ = 0;
  std::int16_t writtenSpeed_ = 0; // the speeds entry the card was last given
  bool starting_ = false; // inside Run: its nested rotation action is not a rotation of its own
  bool stopping_ = false; // inside Stop: the cycle ends by Stop, not by Rotating stop
  bool probeOk_ = false;
  PortProber portProber_;
  CardProber *prober_;
  // A late answer finds the controller gone when this is.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
  std::optional<ControllerNotice> *unattended_ = nullptr; // the running unattended command's
  int questionDepth_ = 0;
  std::deque<std::pair<MessageKind, std::string>> heldMessages_;
  // The open address dialog: the address it shows and what the probes there found.
  struct AddressQuestion {
    unsigned number = 0;
    std::uint16_t shown = 0;
    std::map<std::uint16_t, bool> probes;
  };
  std::optional<AddressQuestion> addressQuestion_;
  unsigned addressQuestions_ = 0;
  std::string operatorOrigin_;
  // Who acts now, when anybody other than the operator does.
  bool acting_ = false;
  std::string actor_, claimed_;
  EventSource outputCause_ = EventSource::kManual; // why the outputs are written now
  bool causeSet_ = false;
  // Why the next schedule write will give another count than the card holds: fast rotation
  // ends there, or new calibration factors take effect.
  std::optional<EventSource> heldCause_;
  bool outputsWritten_ = false; // the set-up's first write is told whatever its count
};

} // namespace tavelor
