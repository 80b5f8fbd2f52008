// The station window on the offscreen platform: it shows a snapshot, leaves the focus where
// it was, refreshes only while shown, and hands the operator's corrections on.
#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "modal_helpers.h"
#include "station/record_events.h"
#include "ui/event_table.h"
#include "ui/position_field.h"
#include "ui/station_window.h"

namespace tavelor {
namespace {

// Counts the paints of the widgets inside one window.
class PaintCounter : public QObject {
public:
  explicit PaintCounter(QWidget *window) : window_(window) { qApp->installEventFilter(this); }
  ~PaintCounter() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->window() == window_)
      painted << (watched->objectName().isEmpty()
                      ? QString::fromLatin1(watched->metaObject()->className())
                      : watched->objectName());
    return false;
  }
  std::string names() const { return painted.join(QLatin1Char(' ')).toStdString(); }
  QStringList painted;

private:
  QWidget *window_;
};

// The process's time zone set to a rule for the time of a test, then as it was.
class ZoneRule {
public:
  explicit ZoneRule(const char *rule) {
    if (const char *tz = std::getenv("TZ"))
      before_ = tz;
    ::setenv("TZ", rule, 1);
    ::tzset();
  }
  ~ZoneRule() {
    if (before_)
      ::setenv("TZ", before_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

private:
  std::optional<std::string> before_;
};

class StationWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    owner = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(owner.get());
    edit = new QLineEdit;
    layout->addWidget(edit);
    owner->resize(400, 200);
    owner->show();
    owner->activateWindow();
    edit->setFocus();
    QApplication::processEvents();

    snapshot.runState = kCycleRunning;
    snapshot.methodName = "Sp\xFClen";
    snapshot.elapsedMinutes = 1.234;
    snapshot.cycle = 2;
    snapshot.speedIndex = 1;
    snapshot.dacCount = 1638;
    snapshot.rotating = true;
    snapshot.valves = {ValvePosition{10, 3}, ValvePosition{12, 12}};
    snapshot.runVolumeMl = 12.3454;
    snapshot.totalVolumeMl = 100;
    snapshot.queue = "interrupted at entry 2";
    snapshot.recordPath = "/lab/records/20261223T183122Z.jsonl";
    for (int i = 1; i <= 3; ++i)
      addEvent(restartEvent(i));
  }
  void TearDown() override { owner.reset(); }

  void addEvent(const RecordEvent &event, RecordStamp stamp = {}) {
    auto taken = std::make_shared<RecordedEvent>(RecordedEvent{event, stamp, {}});
    appendRecordLine(taken->line, stamp, event);
    taken->line.pop_back();
    snapshot.events.push_back(std::move(taken));
    if (snapshot.events.size() > 200)
      snapshot.events.erase(snapshot.events.begin());
    ++snapshot.eventsCount;
  }
  void open() {
    station = openStationWindow(
        [this](StationSnapshot &s) {
          s = snapshot;
          ++reads;
        },
        owner.get());
    QApplication::processEvents();
  }
  QString shown(const char *name) {
    const auto *label = station->findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<no %1>").arg(name);
  }
  EventTable *events() { return station->findChild<EventTable *>(QStringLiteral("events")); }
  QStringList eventLines() {
    QStringList lines;
    for (int i = 0; i < events()->rows(); ++i)
      lines << events()->row(i).line;
    return lines;
  }
  PositionField *setTo(int valve) {
    return station->findChild<PositionField *>(QStringLiteral("valve%1SetTo").arg(valve));
  }
  static QLineEdit *textOf(QSpinBox *field) { return field->findChild<QLineEdit *>(); }
  // Keys as the application delivers them: to the focus widget of the active window.
  static void type(const char *keys) { QTest::keyClicks(nullptr, QString::fromLatin1(keys)); }
  static void press(Qt::Key key) { QTest::keyClick(static_cast<QWidget *>(nullptr), key); }
  // The main window has its keys again.
  void expectKeysWithOwner() {
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), owner.get());
    EXPECT_EQ(QApplication::focusWidget(), edit);
    edit->clear();
    type("7");
    EXPECT_EQ(edit->text(), QStringLiteral("7"));
  }

  std::unique_ptr<QWidget> owner;
  QLineEdit *edit = nullptr;
  StationSnapshot snapshot;
  StationWindow *station = nullptr;
  int reads = 0;
};

TEST_F(StationWindowTest, OpensWithTheSnapshotAndLeavesTheFocusWhereItWas) {
  open();
  ASSERT_TRUE(station->isVisible());
  EXPECT_EQ(QApplication::activeWindow(), owner.get());
  EXPECT_EQ(QApplication::focusWidget(), edit);
  EXPECT_FALSE(station->frameGeometry().intersects(owner->frameGeometry()));

  EXPECT_EQ(shown("runState"), QStringLiteral("cycle running"));
  EXPECT_EQ(shown("method"), QString::fromUtf8("Sp\xC3\xBClen"));
  EXPECT_EQ(shown("elapsed"), QStringLiteral("1.23 min, cycle 2"));
  EXPECT_EQ(shown("speed"), QStringLiteral("index 1: 1638 counts, 2.000 V, rotating"));
  EXPECT_EQ(shown("valve1Position"), QStringLiteral("3 of 10"));
  EXPECT_EQ(shown("valve2Position"), QStringLiteral("12 of 12"));
  EXPECT_EQ(shown("runVolume"), QStringLiteral("12.345 ml"));
  EXPECT_EQ(shown("totalVolume"), QStringLiteral("100.000 ml"));
  EXPECT_EQ(shown("queue"), QStringLiteral("interrupted at entry 2"));
  EXPECT_EQ(shown("recordPath"), QStringLiteral("/lab/records/20261223T183122Z.jsonl"));
  EXPECT_EQ(eventLines().size(), 3);
  EXPECT_EQ(station->findChild<QSpinBox *>(QStringLiteral("valve2Positions"))->value(), 12);

  // A refresh with a failure to tell keeps the focus too.
  snapshot.notices = {"tavelor-sim: cannot write the record: No space left on device"};
  snapshot.runState = kStopped;
  station->refresh();
  QApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), edit);
  EXPECT_EQ(shown("notices"), QString::fromStdString(snapshot.notices[0]));
  EXPECT_EQ(shown("elapsed"), QStringLiteral("-"));
  QTest::keyClicks(edit, "abc");
  EXPECT_EQ(edit->text(), QStringLiteral("abc"));
}

TEST_F(StationWindowTest, ReadsItsSnapshotOnlyWhileShown) {
  open();
  EXPECT_EQ(reads, 1);
  EXPECT_TRUE(station->refreshing());
  station->hide();
  EXPECT_FALSE(station->refreshing());
  QApplication::processEvents();
  EXPECT_EQ(reads, 1);
  station->show();
  EXPECT_EQ(reads, 2); // at once, caught up
  // Its timer runs again once the window is on the screen, without another read for that.
  QApplication::processEvents();
  EXPECT_EQ(reads, 2);
  EXPECT_TRUE(station->refreshing());
  station->close();
  EXPECT_FALSE(station->refreshing());
}

// While a cycle runs, the window refreshes from the ticks once its refresh is due, and not at
// all out of sight.
TEST_F(StationWindowTest, RefreshesFromTheCycleTicksWhileShown) {
  open();
  const int shown = reads;
  for (int tick = 1; tick <= 10; ++tick) {
    ToolWindow::cycleTicked(55);
    EXPECT_EQ(reads - shown, tick / 5) << tick; // 5 ticks of 55 ms: the first past 250 ms
  }
  station->hide();
  for (int tick = 0; tick < 10; ++tick)
    ToolWindow::cycleTicked(55);
  EXPECT_EQ(reads - shown, 2);
  EXPECT_FALSE(station->refreshing());
}

// A refresh repaints the read-outs whose text changed and nothing else: not their group box
// beneath, not the spin boxes; a text wider than expected widens its read-out to show it whole.
TEST_F(StationWindowTest, ARefreshRepaintsOnlyWhatChanged) {
  open();
  QApplication::processEvents();
  PaintCounter paints(station);
  station->refresh();
  QApplication::processEvents();
  EXPECT_EQ(paints.names(), "");

  snapshot.elapsedMinutes = 2.5;
  station->refresh();
  QApplication::processEvents();
  EXPECT_EQ(paints.names(), "elapsed");

  // Widened by the operator, the valves' columns spread as labels of their text would.
  const auto *position = station->findChild<QLabel *>(QStringLiteral("valve1Position"));
  const int before = position->width();
  station->resize(station->width() + 300, station->height());
  QApplication::processEvents();
  EXPECT_GT(position->width(), before) << station->width();

  snapshot.recordPath = "/lab/records/" + std::string(120, 'W') + ".jsonl";
  station->refresh();
  QApplication::processEvents();
  const auto *path = station->findChild<QLabel *>(QStringLiteral("recordPath"));
  EXPECT_EQ(path->text(), QString::fromStdString(snapshot.recordPath));
  EXPECT_GE(path->contentsRect().width(), path->fontMetrics().horizontalAdvance(path->text()));
}

// The spin boxes are set only at a change, and still follow the station: a count the operator
// stepped to but the station did not take goes back to the station's.
TEST_F(StationWindowTest, TheCountsFollowTheStation) {
  open();
  auto *count = station->findChild<QSpinBox *>(QStringLiteral("valve1Positions"));
  ASSERT_EQ(count->value(), 10);
  count->setValue(7); // stepped by the operator; the snapshot keeps 10
  station->refresh();
  EXPECT_EQ(count->value(), 10);
  snapshot.valves[0].positions = 12;
  station->refresh();
  EXPECT_EQ(count->value(), 12);
}

// An event's time of day is the local one on either side of the changes to and from summer
// time (a zone by its rule: the test needs no zone files).
TEST_F(StationWindowTest, EventTimesAreLocalAcrossSummerTime) {
  const ZoneRule zone("CET-1CEST,M3.5.0,M10.5.0/3");
  const struct {
    const char *utc, *local;
  } cases[] = {
      {"2026-03-29T00:59:59.999Z", "01:59:59"}, // the last second of winter time
      {"2026-03-29T01:00:00.000Z", "03:00:00"}, // summer time
      {"2026-10-25T00:59:59.000Z", "02:59:59"}, // the last second of summer time
      {"2026-10-25T01:00:00.000Z", "02:00:00"}, // the hour again, in winter time
      {"2026-12-23T18:31:22.123Z", "19:31:22"},
  };
  snapshot.events.clear();
  for (const auto &c : cases) {
    const QDateTime stamp = QDateTime::fromString(QString::fromLatin1(c.utc), Qt::ISODateWithMs);
    addEvent(restartEvent(2), RecordStamp{std::chrono::system_clock::time_point(
                                              std::chrono::milliseconds(stamp.toMSecsSinceEpoch())),
                                          0});
  }
  open();
  ASSERT_EQ(events()->rows(), static_cast<int>(std::size(cases)));
  for (int i = 0; i < events()->rows(); ++i)
    EXPECT_EQ(events()->row(i).time.toStdString(), cases[i].local) << cases[i].utc;
}

TEST_F(StationWindowTest, NewEventsAreAddedAndOnlyTheNewest200Kept) {
  open();
  addEvent(exitEvent());
  station->refresh();
  QStringList lines = eventLines();
  ASSERT_EQ(lines.size(), 4);
  EXPECT_TRUE(lines.back().endsWith(QStringLiteral("\"event\":\"exit\"}")))
      << lines.back().toStdString();
  for (int i = 0; i < 500; ++i)
    addEvent(restartEvent(i));
  station->refresh();
  lines = eventLines();
  ASSERT_EQ(lines.size(), 200);
  EXPECT_TRUE(lines.front().endsWith(QStringLiteral("\"cycle\":300}")));
  EXPECT_TRUE(lines.back().endsWith(QStringLiteral("\"cycle\":499}")));
  for (int i = 500; i < 550; ++i)
    addEvent(restartEvent(i));
  station->refresh();
  lines = eventLines();
  ASSERT_EQ(lines.size(), 200);
  EXPECT_TRUE(lines.front().endsWith(QStringLiteral("\"cycle\":350}")));
  EXPECT_TRUE(lines.back().endsWith(QStringLiteral("\"cycle\":549}")));
}

TEST_F(StationWindowTest, TheOperatorSetsAPositionAndTheCount) {
  open();
  QSignalSpy set(station, &StationWindow::valvePositionSet);
  QSignalSpy count(station, &StationWindow::valvePositionCountSet);

  // Valve 2 has 12 positions, so its control goes up to 12 and no further.
  auto *setTo = station->findChild<QSpinBox *>(QStringLiteral("valve2SetTo"));
  QStyleOptionSpinBox option;
  option.initFrom(setTo);
  option.subControls = QStyle::SC_SpinBoxUp;
  const QRect up =
      setTo->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, setTo);
  for (int i = 0; i < 15; ++i)
    QTest::mouseClick(setTo, Qt::LeftButton, {}, up.center());
  EXPECT_EQ(setTo->value(), 12);
  QTest::mouseClick(station->findChild<QPushButton *>(QStringLiteral("valve2SetPosition")),
                    Qt::LeftButton);
  ASSERT_EQ(set.size(), 1);
  EXPECT_EQ(set[0][0].toInt(), 2);
  EXPECT_EQ(set[0][1].toInt(), 12);

  auto *positions = station->findChild<QSpinBox *>(QStringLiteral("valve1Positions"));
  QTest::mouseClick(positions, Qt::LeftButton, {}, up.center());
  ASSERT_EQ(count.size(), 1);
  EXPECT_EQ(count[0][0].toInt(), 1);
  EXPECT_EQ(count[0][1].toInt(), 11);
  station->refresh(); // the snapshot still says 10 until the controller takes it
  EXPECT_EQ(positions->value(), 10);
  EXPECT_EQ(count.size(), 1) << "a refresh is not the operator";

  EXPECT_EQ(QApplication::focusWidget(), edit);
}

// Reset total asks first; only "Reset total" resets, Cancel, Esc and Enter keep the total.
TEST_F(StationWindowTest, ResetTotalAsksFirst) {
  open();
  QSignalSpy reset(station, &StationWindow::totalVolumeReset);
  const auto answer = [&](const char *how) {
    QString question;
    const auto ran = test::whenModal([&](QWidget *modal) {
      auto *box = qobject_cast<QMessageBox *>(modal);
      ASSERT_NE(box, nullptr);
      question = box->text();
      if (std::string(how) == "Esc" || std::string(how) == "Enter") {
        QTest::keyClick(box, std::string(how) == "Esc" ? Qt::Key_Escape : Qt::Key_Return);
        return;
      }
      for (QAbstractButton *button : box->buttons())
        if (button->text() == QString::fromLatin1(how))
          button->click();
    });
    QTest::mouseClick(station->findChild<QPushButton *>(QStringLiteral("resetTotal")),
                      Qt::LeftButton);
    EXPECT_TRUE(*ran);
    EXPECT_EQ(question, QStringLiteral("Start the total volume (100.000 ml) again from 0?"));
  };
  for (const char *keep : {"Cancel", "Esc", "Enter"}) {
    answer(keep);
    EXPECT_EQ(reset.size(), 0) << keep;
  }
  answer("Reset total");
  EXPECT_EQ(reset.size(), 1);
  expectKeysWithOwner();
}

// The field shows the expected position at the start and follows it, but never while the
// operator types in it; typed digits and Enter set the position, and the keys go back.
TEST_F(StationWindowTest, SetPositionTakesTypedNumbersAndGivesTheKeysBack) {
  snapshot.valves = {ValvePosition{99, 3}, ValvePosition{12, 12}};
  open();
  QSignalSpy set(station, &StationWindow::valvePositionSet);
  PositionField *field = setTo(1);
  EXPECT_EQ(field->value(), 3);
  EXPECT_EQ(setTo(2)->value(), 12);
  snapshot.valves[0].position = 4; // a step
  station->refresh();
  EXPECT_EQ(field->value(), 4);

  QTest::mouseClick(textOf(field), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(QApplication::activeWindow(), station);
  ASSERT_EQ(QApplication::focusWidget(), field);
  type("87");
  snapshot.valves[0].position = 5; // a step while the operator types
  station->refresh();
  EXPECT_EQ(textOf(field)->text(), QStringLiteral("87"));
  press(Qt::Key_Return);
  ASSERT_EQ(set.size(), 1);
  EXPECT_EQ(set[0][0].toInt(), 1);
  EXPECT_EQ(set[0][1].toInt(), 87);
  expectKeysWithOwner();

  // Esc leaves the position alone and shows the expected one again.
  snapshot.valves[0].position = 87;
  station->refresh();
  QTest::mouseClick(textOf(field), Qt::LeftButton);
  QApplication::processEvents();
  type("12");
  press(Qt::Key_Escape);
  EXPECT_EQ(set.size(), 1);
  EXPECT_EQ(field->value(), 87);
  expectKeysWithOwner();

  // Typed, then the button.
  QTest::mouseClick(textOf(setTo(2)), Qt::LeftButton);
  QApplication::processEvents();
  type("7");
  QTest::mouseClick(station->findChild<QPushButton *>(QStringLiteral("valve2SetPosition")),
                    Qt::LeftButton);
  ASSERT_EQ(set.size(), 2);
  EXPECT_EQ(set[1][0].toInt(), 2);
  EXPECT_EQ(set[1][1].toInt(), 7);
  expectKeysWithOwner();

  // Leaving the field for the main window gives it the keys; the field follows again.
  QTest::mouseClick(textOf(field), Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), field);
  owner->activateWindow();
  QApplication::processEvents();
  EXPECT_FALSE(field->editing());
  expectKeysWithOwner();
  EXPECT_EQ(set.size(), 2);
  snapshot.valves[0].position = 88;
  station->refresh();
  EXPECT_EQ(field->value(), 88);

  // Closing the window while typing in it ends the edit as well.
  QTest::mouseClick(textOf(field), Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), field);
  station->close();
  EXPECT_FALSE(field->editing());
  EXPECT_FALSE(station->hasKeys());
  expectKeysWithOwner();
}

// With the card's own positions, the window shows where each valve truly stands and says
// when it is not where the program expects it.
TEST_F(StationWindowTest, ShowsWhenTheCardDisagrees) {
  ValvePositions card = snapshot.valves;
  open();
  EXPECT_FALSE(station->findChild<QLabel *>(QStringLiteral("valve1Card"))->isVisible());
  station->setCardPositions([&card] { return card; });
  station->refresh();
  EXPECT_EQ(shown("valve1Card"), QStringLiteral("3 of 10"));
  EXPECT_EQ(shown("valve2Card"), QStringLiteral("12 of 12"));
  card[0].position = 4; // the valve stepped, the program missed it
  station->refresh();
  EXPECT_EQ(shown("valve1Card"), QStringLiteral("4 of 10, not where expected"));
  EXPECT_EQ(shown("valve2Card"), QStringLiteral("12 of 12"));
  snapshot.valves[0].position = 4; // the operator corrected the program
  station->refresh();
  EXPECT_EQ(shown("valve1Card"), QStringLiteral("4 of 10"));
}

// The events as rows of time, event and the fields that matter; a kind without its own choice
// of fields shows them all, and a number that is not finite shows as "-".
TEST_F(StationWindowTest, EventsAreRowsOfTimeEventAndDetails) {
  snapshot.events.clear();
  const QDateTime stamp =
      QDateTime::fromString(QStringLiteral("2026-12-23T18:31:22.123Z"), Qt::ISODateWithMs);
  const RecordStamp at{
      std::chrono::system_clock::time_point(std::chrono::milliseconds(stamp.toMSecsSinceEpoch())),
      1234.567};
  addEvent(valveEvent(1, RecordSource::kCycle, CycleTiming{0.05, 0.0502}, 4), at);
  addEvent(stopEvent(StopHow::kStop, 2, 12.5, 3), at);
  addEvent(positionSetEvent(2, 3, 5), at);
  addEvent(speedEvent(RecordSource::kTyped, 1, std::nan(""), kModePumpSpeed, 2048, std::nullopt),
           at);
  open();
  EventTable *table = events();
  ASSERT_EQ(table->rows(), 4);
  const QString localTime = stamp.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
  const struct {
    QString event, details;
  } want[] = {
      {QStringLiteral("valve"), QStringLiteral("valve 1, position 4, source cycle, late_ms 12")},
      {QStringLiteral("stop"), QStringLiteral("how Stop, cycles 2, volume_ml 12.5")},
      {QStringLiteral("position_set"), QStringLiteral("valve 2, old 3, new 5")},
      {QStringLiteral("speed"),
       QStringLiteral("source typed, index 1, value -, mode speed, volts 2.5006")},
  };
  for (int i = 0; i < 4; ++i) {
    const EventRow &row = table->row(i);
    EXPECT_EQ(row.time, localTime) << i;
    EXPECT_EQ(row.event, want[i].event) << i;
    EXPECT_EQ(row.details, want[i].details) << i;
    EXPECT_EQ(table->model()->index(i, 0).data(Qt::ToolTipRole).toString(),
              QString::fromStdString(snapshot.events[static_cast<std::size_t>(i)]->line));
  }
}

// At the bottom, the table follows the newest event; scrolled up, the rows in view stay in
// view while new events come and the oldest go.
TEST_F(StationWindowTest, EventsFollowTheNewestOnlyWhileAtTheBottom) {
  for (int i = 4; i <= 200; ++i)
    addEvent(restartEvent(i));
  open();
  EventTable *table = events();
  QScrollBar *bar = table->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());
  addEvent(restartEvent(201));
  station->refresh();
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_EQ(table->row(table->rows() - 1).details, QStringLiteral("cycle 201"));

  bar->setValue(bar->maximum() - 50); // the operator scrolls up
  const QString inView = table->row(table->topRow()).details;
  for (int i = 202; i <= 220; ++i)
    addEvent(restartEvent(i));
  station->refresh();
  EXPECT_EQ(table->rows(), 200);
  EXPECT_EQ(table->row(table->topRow()).details, inView);
  EXPECT_LT(bar->value(), bar->maximum());

  bar->setValue(bar->maximum()); // back at the bottom: it follows again
  addEvent(restartEvent(221));
  station->refresh();
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_EQ(table->row(table->rows() - 1).details, QStringLiteral("cycle 221"));
}

// alarms
TEST_F(StationWindowTest, TheAlarmsLineShowsTheActiveOnesWithoutResizingTheWindow) {
  open();
  EXPECT_EQ(shown("alarms"), QStringLiteral("none"));
  const QSize before = station->size();
  snapshot.alarms = "card_lost (acknowledged), stopped_unexpectedly, valve_late, volume, "
                    "record_failing, queue_interrupted";
  station->refresh();
  QApplication::processEvents();
  EXPECT_EQ(shown("alarms"), QString::fromStdString(snapshot.alarms));
  EXPECT_EQ(station->size(), before);
  EXPECT_EQ(QApplication::focusWidget(), edit);
}

} // namespace
} // namespace tavelor
