// The run queue driven with a manual tick clock and a wall clock the test sets: each entry is
// the operator's own steps (the method from the Methods menu, Run, Stop at its end), and the
// card sees exactly what those steps give.
#include "station/run_queue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "cycle/controller_fixture.h"
#include "helpers/recording_view.h"
#include "helpers/temp_dir.h"
#include "model/ids.h"
#include "sim/simulated_card.h"

namespace tavelor::testing {
namespace {

using std::chrono::system_clock;

class SetWallClock final : public WallClock {
public:
  system_clock::time_point now() const override { return now_; }
  void set(system_clock::time_point t) { now_ = t; }
  system_clock::time_point now_ = system_clock::from_time_t(1800000000);
};

// The time zone for the cases that need a daylight-saving day; set back after each test.
class ZoneScope {
public:
  explicit ZoneScope(const char *zone) {
    if (const char *tz = std::getenv("TZ"))
      old_ = tz;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ZoneScope() {
    if (old_.empty())
      ::unsetenv("TZ");
    else
      ::setenv("TZ", old_.c_str(), 1);
    ::tzset();
  }

private:
  std::string old_;
};

// A station without a window: two methods, "Fast" (1 min cycle) and "Standard" (1.5 min).
struct Bench {
  Bench() {
    card = std::make_unique<InterfaceCard>(simulated, kDefaultPort);
    controller = std::make_unique<Controller>(Controller::Environment{*card, clock, dir.path()});
    controller->setView(&view);
    controller->setCycleTimer(&view);
    controller->setChartRect(chartRectForScreen(800, 600));
    controller->loadConfiguration();
    controller->setUp();
    controller->insertMethod(std::string("Fast"));
    controller->typeField(id::kCycleEdit, "1");
    controller->menuCommand(methodEntryId(slotOf("Standard")));
    controller->typeField(id::kCycleEdit, "1.5");
    simulated.clearLog();
  }
  int slotOf(const std::string &name) const {
    const MethodTable &table = controller->records().image.table;
    for (int s = 0; s <= table.lastIndex; ++s)
      if (table.names[static_cast<std::size_t>(s)].str() == name)
        return s;
    return -1;
  }
  bool running() const { return controller->runState() == kCycleRunning; }
  // One period of the 55 ms timer: the tick when a cycle runs.
  CycleTickStep period() {
    clock.advance(kCycleTimerMs);
    return running() ? controller->onCycleTick() : CycleTickStep{};
  }

  TempDir dir{"tavelor-queue"};
  ManualTickClock clock{1000};
  RecordingView view;
  SimulatedCard simulated{kBase};
  std::unique_ptr<InterfaceCard> card;
  std::unique_ptr<Controller> controller;
};

struct QueueBench : Bench {
  QueueBench() {
    RunQueue::Hooks hooks;
    hooks.record = [this](RecordEvent e) { events.push_back(std::move(e)); };
    hooks.notice = [this](const std::string &line) { notices.push_back(line); };
    queue = std::make_unique<RunQueue>(*controller, wall, hooks);
    controller->setOperatorOrigin("keyboard:ada"); // who works the keys
  }
  // The actions of the queue events so far, and of the controller's stop events' cycles.
  std::vector<std::string> actions() const {
    std::vector<std::string> names;
    for (const RecordEvent &e : events)
      names.push_back(e.find(RecordField::kAction)->text);
    return names;
  }
  const RecordEvent *last(std::string_view action) const {
    for (auto e = events.rbegin(); e != events.rend(); ++e)
      if (e->find(RecordField::kAction)->text == action)
        return &*e;
    return nullptr;
  }
  QueueEntry entry(const std::string &method, QueueEnd end, double count,
                   std::string startAt = {}) {
    QueueEntry e;
    e.method = method;
    e.end = end;
    e.cycles = end == QueueEnd::kCycles ? static_cast<int>(count) : 0;
    e.minutes = end == QueueEnd::kMinutes ? count : 0;
    e.startAt = std::move(startAt);
    return e;
  }

  SetWallClock wall;
  std::vector<RecordEvent> events;
  std::vector<std::string> notices;
  std::unique_ptr<RunQueue> queue;
};

// Counts the cycles of each run from the controller's observers.
struct StopCounter final : ControllerObserver {
  std::vector<std::uint32_t> completed;
  void onRunStopped(StopCause, std::uint32_t cycles) override { completed.push_back(cycles); }
};

TEST(RunQueue, EntriesRunAsTheOperatorsStepsAtTheSameTicks) {
  QueueBench q;
  StopCounter counted;
  q.controller->addObserver(&counted);
  ASSERT_EQ(q.queue->add(q.entry("Fast", QueueEnd::kCycles, 3)), "");
  ASSERT_EQ(q.queue->add(q.entry("Standard", QueueEnd::kMinutes, 4)), "");
  ASSERT_EQ(q.queue->start(), "");
  int periods = 0;
  while (q.queue->state() != QueueState::kIdle && periods < 20000) {
    q.period();
    q.queue->check();
    ++periods;
  }
  ASSERT_EQ(q.queue->state(), QueueState::kIdle);
  EXPECT_FALSE(q.running());
  EXPECT_EQ(q.card->latch() & latch::kRotating, 0);
  // 3 cycles of 1 min; then cycles of 1.5 min until the first end after 4 min: 4.5 min.
  EXPECT_EQ(counted.completed, (std::vector<std::uint32_t>{3, 3}));
  EXPECT_EQ(q.actions(),
            (std::vector<std::string>{"changed", "changed", "started", "entry", "entry", "ended"}));

  // The reference: the operator selects the method and presses Ctrl+R, and presses Ctrl+S on
  // the tick that begins the fourth cycle, then does the same for Standard with Ctrl+S on the
  // first restart 4 minutes or more after its Run; the next method is taken at the period
  // after that tick, where the queue takes it.
  Bench ref;
  ref.controller->menuCommand(methodEntryId(ref.slotOf("Fast")));
  ref.controller->menuCommand(id::kRun);
  int p = 0;
  for (;; ++p) {
    const CycleTickStep step = ref.period();
    if (step.restarted && ref.controller->cycleNumber() == 4) {
      ref.controller->menuCommand(id::kStop);
      break;
    }
  }
  ref.period();
  ref.controller->menuCommand(methodEntryId(ref.slotOf("Standard")));
  ref.controller->menuCommand(id::kRun);
  const std::uint32_t run = ref.controller->runStartTick();
  for (;;) {
    const CycleTickStep step = ref.period();
    if (step.restarted && ref.clock.now() - run >= 4 * 60000u) {
      ref.controller->menuCommand(id::kStop);
      break;
    }
  }
  const auto &got = q.simulated.log();
  const auto &want = ref.simulated.log();
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i)
    ASSERT_TRUE(got[i].kind == want[i].kind && got[i].port == want[i].port &&
                got[i].value == want[i].value && got[i].count == want[i].count)
        << "access " << i;
  EXPECT_EQ(q.card->dacWord(), ref.card->dacWord());
  q.controller->removeObserver(&counted);
}

TEST(RunQueue, TheOperatorsStopOrRunPausesTheQueueAndIsNeverUndone) {
  QueueBench q;
  ASSERT_EQ(q.queue->add(q.entry("Fast", QueueEnd::kCycles, 3)), "");
  ASSERT_EQ(q.queue->start(), "");
  for (int i = 0; i < 100; ++i)
    q.period();
  q.controller->menuCommand(id::kStop); // Ctrl+S
  EXPECT_EQ(q.queue->state(), QueueState::kPaused);
  ASSERT_NE(q.last("paused")->find(RecordField::kBy), nullptr);
  EXPECT_EQ(q.last("paused")->find(RecordField::kBy)->text, "keyboard:ada");
  for (int i = 0; i < 3000; ++i) {
    q.period();
    q.queue->check();
  }
  EXPECT_FALSE(q.running());

  // Resumed, the entry runs again from its start; the operator's Run while it waits for a
  // start time pauses it too, and the operator's cycle goes on.
  ASSERT_EQ(q.queue->resume(), "");
  EXPECT_TRUE(q.running());
  q.controller->menuCommand(id::kStop);
  q.wall.set(q.wall.now());
  ASSERT_EQ(q.queue->set({q.entry("Fast", QueueEnd::kCycles, 1, "2030-01-01T00:00:00Z")}), "");
  ASSERT_EQ(q.queue->start(), "");
  EXPECT_EQ(q.queue->state(), QueueState::kWaiting);
  q.controller->unattended([&] { q.controller->menuCommand(id::kRun); }, "request");
  EXPECT_EQ(q.queue->state(), QueueState::kPaused);
  EXPECT_EQ(q.last("paused")->find(RecordField::kBy)->text, "request");
  EXPECT_TRUE(q.running());
  EXPECT_EQ(q.queue->resume(), "a cycle runs: stop it first");
}

TEST(RunQueue, ADueEntryWaitsWhileTheProgramHoldsCommandsBack) {
  QueueBench q;
  q.queue.reset(); // this test's own, which the program holds back
  bool held = true;
  RunQueue::Hooks hooks;
  hooks.held = [&] { return held; };
  RunQueue queue(*q.controller, q.wall, hooks);
  ASSERT_EQ(queue.add(q.entry("Fast", QueueEnd::kCycles, 1, "2027-01-01T00:00:00Z")), "");
  q.wall.set(system_clock::from_time_t(1798761600) - std::chrono::seconds(1)); // just before
  ASSERT_EQ(queue.start(), "");
  q.wall.set(system_clock::from_time_t(1798761600) + std::chrono::seconds(3));
  queue.check();
  EXPECT_FALSE(q.running());
  held = false;
  queue.check();
  EXPECT_TRUE(q.running());
}

TEST(RunQueue, AStartTimeIsMetByTheWallClockWhateverItJumps) {
  ZoneScope berlin("Europe/Berlin");
  QueueBench q;
  // 2027-03-28 is the spring change in Berlin: 02:00 CET becomes 03:00 CEST.
  const system_clock::time_point start = system_clock::from_time_t(1806195600); // 03:00 CEST
  ASSERT_EQ(q.queue->add(q.entry("Fast", QueueEnd::kCycles, 1, "2027-03-28T03:00")), "");
  EXPECT_EQ(q.queue->contents().entries[0].startInstant, start);
  q.wall.set(start - std::chrono::hours(2)); // 00:00 CET
  ASSERT_EQ(q.queue->start(), "");
  EXPECT_EQ(q.queue->state(), QueueState::kWaiting);
  // The clock steps back an hour (NTP), then the night's change passes: nothing starts early.
  q.wall.set(start - std::chrono::hours(3));
  q.queue->check();
  q.wall.set(start - std::chrono::seconds(1));
  q.queue->check();
  EXPECT_FALSE(q.running());
  q.wall.set(start);
  q.queue->check();
  EXPECT_TRUE(q.running());
  EXPECT_EQ(q.last("entry")->find(RecordField::kLateMs)->text, "0");
  q.controller->menuCommand(id::kStop);

  // A time already past when the queue starts runs at once, and says how late.
  ASSERT_EQ(q.queue->set({q.entry("Fast", QueueEnd::kCycles, 1, "2027-03-28T01:30:00+01:00")}), "");
  q.wall.set(start + std::chrono::seconds(5));
  ASSERT_EQ(q.queue->start(), "");
  EXPECT_TRUE(q.running());
  EXPECT_EQ(q.last("entry")->find(RecordField::kLateMs)->text, "1805000"); // 30 min 5 s
}

TEST(RunQueue, EntriesThatCannotRunAreRefusedWhenAdded) {
  ZoneScope berlin("Europe/Berlin");
  QueueBench q;
  q.controller->insertMethod(std::string("Twice"));
  q.controller->insertMethod(std::string("Twice"));
  const struct {
    QueueEntry entry;
    std::string error;
  } cases[] = {
      {q.entry("Nothing", QueueEnd::kUntilStopped, 0), "no method is named \"Nothing\""},
      {q.entry("Twice", QueueEnd::kUntilStopped, 0), "more than one method is named \"Twice\""},
      {q.entry("Fast", QueueEnd::kCycles, 0), "cycles must be 1 or more"},
      {q.entry("Fast", QueueEnd::kMinutes, 60001), "minutes must be more than 0 and at most 60000"},
      {q.entry("Fast", QueueEnd::kUntilStopped, 0, "2027-03-28T02:30"),
       "start_at \"2027-03-28T02:30\" does not happen here (the clock skips it)"},
      {q.entry("Fast", QueueEnd::kUntilStopped, 0, "2027-10-31T02:30"),
       "start_at \"2027-10-31T02:30\" happens twice here (the clock goes back): give its offset"},
      {q.entry("Fast", QueueEnd::kUntilStopped, 0, "2027-02-30T10:00"),
       "start_at \"2027-02-30T10:00\" is not a time like 2027-03-28T02:30 or "
       "2027-03-28T02:30:00+01:00"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(q.queue->add(c.entry), c.error) << c.entry.method << " " << c.entry.startAt;
  EXPECT_TRUE(q.queue->contents().entries.empty());
  // The same hour with its offset is either instant, as given.
  EXPECT_EQ(q.queue->add(q.entry("Fast", QueueEnd::kUntilStopped, 0, "2027-10-31T02:30+01:00")),
            "");
}

TEST(RunQueue, AMethodGoneByTheTimeItsEntryComesPausesTheQueueWithANotice) {
  QueueBench q;
  ASSERT_EQ(q.queue->add(q.entry("Fast", QueueEnd::kCycles, 1)), "");
  ASSERT_EQ(q.queue->add(q.entry("Standard", QueueEnd::kCycles, 1)), "");
  // Standard is renamed away: deleted, and one of that name no longer exists.
  q.controller->menuCommand(methodEntryId(q.slotOf("Standard")));
  q.controller->deleteMethod(std::string("0"));
  ASSERT_EQ(q.slotOf("Standard"), -1);
  ASSERT_EQ(q.queue->start(), "");
  for (int i = 0; i < 2000 && q.queue->state() == QueueState::kRunning; ++i) {
    q.period();
    q.queue->check();
  }
  EXPECT_EQ(q.queue->state(), QueueState::kPaused);
  EXPECT_EQ(q.queue->contents().current, 1u);
  ASSERT_EQ(q.notices.size(), 1u);
  EXPECT_EQ(q.notices[0], "queue: paused at entry 2: no method is named \"Standard\"");
}

TEST(RunQueue, AQueueThatWasRunningAtTheStartIsInterruptedAndResumesItsEntry) {
  QueueBench q;
  bool told = false;
  q.queue->setInterruptedListener([&](bool on) { told = on; });
  QueueContents kept;
  kept.entries = {q.entry("Fast", QueueEnd::kCycles, 1), q.entry("Standard", QueueEnd::kCycles, 1)};
  kept.state = QueueState::kRunning;
  kept.current = 1;
  q.queue->restore(kept);
  EXPECT_TRUE(q.queue->interrupted());
  EXPECT_TRUE(told);
  EXPECT_FALSE(q.running());
  EXPECT_EQ(q.actions(), std::vector<std::string>{"interrupted"});
  ASSERT_EQ(q.notices.size(), 1u);
  ASSERT_EQ(q.queue->resume(), "");
  EXPECT_FALSE(told);
  EXPECT_TRUE(q.running());
  EXPECT_EQ(q.controller->records().image.table.currentIndex, q.slotOf("Standard"));
}

} // namespace
} // namespace tavelor::testing
