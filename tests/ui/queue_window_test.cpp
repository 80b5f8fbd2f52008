// The queue window on the offscreen platform: opened from Setup without taking the focus, it
// shows the queue as it changes, sets a text only when it differs, and its buttons and the
// operator's keys work the queue.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "main_window_fixture.h"
#include "model/ids.h"
#include "station/run_queue.h"
#include "ui/queue_window.h"

namespace tavelor::testing {
namespace {

// Works a RunQueue through the queue window's buttons and the main window's keys, and reads the
// outcome back from the labels and the controller's run state. A change in the queue calls its
// `changed` hook, which calls queueChanged() on the main window, and the labels then show the new
// state. Every test starts with the same two entries and opens the queue window from the menu
// before it uses text() or click(), which both search inside that window. The wall clock stands
// still, so the queue gets the same time in every run.
class FixedWallClock final : public WallClock {
public:
  std::chrono::system_clock::time_point now() const override {
    return std::chrono::system_clock::from_time_t(1800000000);
  }
};

class QueueWindowTest : public MainWindowTest {
protected:
  void SetUp() override {
    start();
    RunQueue::Hooks hooks;
    hooks.changed = [this] { window->queueChanged(); };
    queue = std::make_unique<RunQueue>(*controller, wall, hooks);
    window->setRunQueue(queue.get());
    QueueEntry entry;
    entry.method = "Standard";
    entry.end = QueueEnd::kCycles;
    entry.cycles = 2;
    ASSERT_EQ(queue->add(entry), "");
    // The entry is reused, so the method and the 2 cycles are still set; the list shows "until
    // stopped" without a count because `end` decides what applies.
    entry.end = QueueEnd::kUntilStopped;
    entry.then = QueueThen::kStop;
    ASSERT_EQ(queue->add(entry), "");
  }
  void TearDown() override {
    // The window lets go of the queue before it is destroyed, and the queue goes before the base
    // class takes down the controller it works on.
    window->setRunQueue(nullptr);
    queue.reset();
    MainWindowTest::TearDown();
  }
  QString text(const char *name) {
    return window->queueWindow()->findChild<QLabel *>(QString::fromLatin1(name))->text();
  }
  void click(const char *name) {
    QTest::mouseClick(window->queueWindow()->findChild<QPushButton *>(QString::fromLatin1(name)),
                      Qt::LeftButton);
  }

  FixedWallClock wall;
  std::unique_ptr<RunQueue> queue;
};

TEST_F(QueueWindowTest, OpensFromSetupAfterStationAndLeavesTheFocusWithTheMainWindow) {
  // Taken before the window opens, to compare with the focus once the pending events are handled.
  QWidget *focused = QApplication::focusWidget();
  menu().action(id::kQueue)->trigger();
  QApplication::processEvents();
  ASSERT_NE(window->queueWindow(), nullptr);
  EXPECT_TRUE(window->queueWindow()->isVisible());
  EXPECT_EQ(menu().action(id::kQueue)->text(), QStringLiteral("&Queue..."));
  EXPECT_EQ(QApplication::focusWidget(), focused);
  EXPECT_EQ(text("queueState"), QStringLiteral("idle"));
  EXPECT_EQ(text("queueEntries"),
            QStringLiteral("   1. Standard, 2 cycles\n   2. Standard, until stopped, then stop"));
}

TEST_F(QueueWindowTest, ButtonsAndTheOperatorsKeysWorkTheQueueAndOnlyNewTextsAreSet) {
  menu().action(id::kQueue)->trigger();
  QApplication::processEvents();
  click("queueStart");
  EXPECT_EQ(controller->runState(), kCycleRunning);
  EXPECT_EQ(text("queueState"), QStringLiteral("running at entry 1"));
  EXPECT_TRUE(text("queueEntries").startsWith(QStringLiteral("> 1. Standard")));
  // Compared only with its own later value, since the steps above have already set some texts.
  const int set = window->queueWindow()->textsSet();
  window->queueChanged(); // nothing differs: nothing is set
  EXPECT_EQ(window->queueWindow()->textsSet(), set);

  // Ctrl+S at the main window: the queue pauses and says so; Resume runs the entry again.
  QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
  // The operator's stop pauses the queue at entry 1; it does not count as the entry's end and move
  // on to entry 2.
  EXPECT_EQ(controller->runState(), kStopped);
  EXPECT_EQ(text("queueState"), QStringLiteral("paused at entry 1"));
  click("queueResume");
  EXPECT_EQ(controller->runState(), kCycleRunning);
  click("queueClear");
  // The refused Clear leaves the queue running, so Pause below still has a cycle to stop.
  EXPECT_EQ(text("queueRefusal"), QStringLiteral("the queue runs: pause it first"));
  click("queuePause");
  EXPECT_EQ(controller->runState(), kStopped);
  EXPECT_EQ(text("queueState"), QStringLiteral("paused at entry 1"));
  click("queueClear");
  EXPECT_EQ(text("queueState"), QStringLiteral("idle"));
  EXPECT_EQ(text("queueEntries"), QString());
}

} // namespace
} // namespace tavelor::testing
