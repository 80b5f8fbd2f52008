// The station window on the offscreen platform: it shows a snapshot, leaves the focus where
// it was, refreshes only while shown, and hands the operator's corrections on.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

#include "ui/station_window.h"

namespace tavelor {
namespace {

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
    snapshot.recordPath = "/lab/records/20261223T183122Z.jsonl";
    for (int i = 1; i <= 3; ++i)
      addEvent("{\"event\":\"restart\",\"cycle\":" + std::to_string(i) + "}");
  }
  void TearDown() override { owner.reset(); }

  void addEvent(const std::string &line) {
    snapshot.events.push_back(line);
    if (snapshot.events.size() > 200)
      snapshot.events.erase(snapshot.events.begin());
    ++snapshot.eventsCount;
  }
  void open() {
    station = openStationWindow([this](StationSnapshot &s) { s = snapshot; ++reads; }, owner.get());
    QApplication::processEvents();
  }
  QString shown(const char *name) {
    const auto *label = station->findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<no %1>").arg(name);
  }
  QStringList eventLines() {
    return station->findChild<QPlainTextEdit *>(QStringLiteral("events"))
        ->toPlainText()
        .split(QLatin1Char('\n'));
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

TEST_F(StationWindowTest, NewEventsAreAddedAndOnlyTheNewest200Kept) {
  open();
  addEvent("{\"event\":\"exit\"}");
  station->refresh();
  QStringList lines = eventLines();
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines.back(), QStringLiteral("{\"event\":\"exit\"}"));
  for (int i = 0; i < 500; ++i)
    addEvent("{\"n\":" + std::to_string(i) + "}");
  station->refresh();
  lines = eventLines();
  ASSERT_EQ(lines.size(), 200);
  EXPECT_EQ(lines.front(), QStringLiteral("{\"n\":300}"));
  EXPECT_EQ(lines.back(), QStringLiteral("{\"n\":499}"));
  for (int i = 500; i < 550; ++i)
    addEvent("{\"n\":" + std::to_string(i) + "}");
  station->refresh();
  lines = eventLines();
  ASSERT_EQ(lines.size(), 200);
  EXPECT_EQ(lines.front(), QStringLiteral("{\"n\":350}"));
  EXPECT_EQ(lines.back(), QStringLiteral("{\"n\":549}"));
}

TEST_F(StationWindowTest, TheOperatorSetsAPositionTheCountAndResetsTheTotal) {
  open();
  QSignalSpy set(station, &StationWindow::valvePositionSet);
  QSignalSpy count(station, &StationWindow::valvePositionCountSet);
  QSignalSpy reset(station, &StationWindow::totalVolumeReset);

  // Valve 2 has 12 positions, so its control goes up to 12 and no further.
  auto *setTo = station->findChild<QSpinBox *>(QStringLiteral("valve2SetTo"));
  QStyleOptionSpinBox option;
  option.initFrom(setTo);
  option.subControls = QStyle::SC_SpinBoxUp;
  const QRect up = setTo->style()->subControlRect(QStyle::CC_SpinBox, &option,
                                                  QStyle::SC_SpinBoxUp, setTo);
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

  QTest::mouseClick(station->findChild<QPushButton *>(QStringLiteral("resetTotal")),
                    Qt::LeftButton);
  EXPECT_EQ(reset.size(), 1);
  EXPECT_EQ(QApplication::focusWidget(), edit);
}

} // namespace
} // namespace tavelor
