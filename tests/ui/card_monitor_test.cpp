// The simulated card's monitor as tavelor-sim opens it: beside the main window, without the
// focus, showing a running cycle.
#include "main_window_fixture.h"

#include <QPointer>
#include <QScreen>
#include <QSpinBox>

#include "card/card_monitor_model.h"
#include "station/station.h"
#include "ui/card_monitor.h"
#include "ui/card_monitor_chart.h"
#include "ui/card_monitor_log.h"
#include "ui/position_field.h"
#include "ui/station_window.h"

namespace tavelor::testing {
namespace {

class CardMonitorTest : public MainWindowTest {
protected:
  void open() {
    start();
    model =
        std::make_unique<CardMonitorModel>(*ports, simulated->base(), clock, &simulated->outputs());
    monitor = openCardMonitor(*window, *model);
    QApplication::processEvents();
  }
  void TearDown() override {
    window.reset(); // with the monitor, before the model it reads
    model.reset();
    station.reset();
  }
  // The station window as tavelor-sim shows it: fed by the station, with the card's own
  // positions beside the expected ones.
  StationWindow *openStation() {
    station = std::make_unique<Station>(
        *controller, StationOptions{"tavelor-sim", "test", "simulated", {}, nullptr, {}});
    window->setStation(station.get());
    const CardMonitorModel &card = *model;
    window->setCardPositions([&card] { return cardValvePositions(card); });
    window->command(id::kStation, CommandSource::kMenu);
    QApplication::processEvents();
    return window->stationWindow();
  }
  // A number typed into a position field as the operator does it: a click, the digits, Enter.
  static void typeInto(QWidget *owner, const char *field, const char *digits) {
    auto *position = owner->findChild<PositionField *>(QString::fromLatin1(field));
    ASSERT_NE(position, nullptr) << field;
    QTest::mouseClick(position->findChild<QLineEdit *>(), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), position) << field;
    QTest::keyClicks(nullptr, QString::fromLatin1(digits));
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Return);
    QApplication::processEvents();
  }
  QString shown(const char *readOut) {
    const auto *label = monitor->findChild<QLabel *>(QString::fromLatin1(readOut));
    return label ? label->text() : QStringLiteral("<no %1>").arg(readOut);
  }
  // Pixels of `color` in rows [top, top + rows) of the chart's plot; all rows when rows is 0.
  int chartPixels(const QColor &color, int top = 0, int rows = 0) {
    auto *chart = monitor->findChild<StripChartView *>(QStringLiteral("stripChart"));
    const QImage image = chart->grab().toImage();
    const QRect plot = chart->plotRect();
    int n = 0;
    const int end = rows == 0 ? plot.bottom() + 1 : plot.top() + top + rows;
    for (int y = plot.top() + top; y < end; ++y)
      for (int x = plot.left(); x <= plot.right(); ++x)
        n += image.pixelColor(x, y) == color;
    return n;
  }

  std::unique_ptr<CardMonitorModel> model;
  std::unique_ptr<Station> station;
  CardMonitor *monitor = nullptr;
};

TEST_F(CardMonitorTest, ShowsARunningCycleBesideTheMainWindowWhichKeepsTheKeys) {
  open();
  ASSERT_TRUE(monitor->isVisible());
  EXPECT_EQ(QApplication::activeWindow(), window.get());
  EXPECT_FALSE(monitor->frameGeometry().intersects(window->frameGeometry()));
  EXPECT_EQ(shown("rotation"), QStringLiteral("stopped"));

  // The keys still reach the main window: Ctrl+R runs the default method, whose valves step
  // together at 0.1 minutes.
  QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier);
  ASSERT_EQ(controller->runState(), kCycleRunning);
  tickAt(0);
  tickAt(6000);
  tickAt(9000);
  monitor->refresh();

  EXPECT_EQ(shown("dacCount"), QStringLiteral("1229"));
  EXPECT_EQ(shown("volts"), QStringLiteral("1.501 V"));
  EXPECT_EQ(shown("rotation"), QStringLiteral("rotating"));
  EXPECT_EQ(shown("direction"), QStringLiteral("left"));
  EXPECT_EQ(shown("valve1Position"), QStringLiteral("position 2 of 10"));
  EXPECT_EQ(shown("valve2Pulses"), QStringLiteral("1 pulse"));
  const QStringList log = monitor->findChild<AccessLogView *>()->lines();
  ASSERT_EQ(log.size(), static_cast<qsizetype>(CardMonitorModel::kTailEntries));
  EXPECT_TRUE(log.back().endsWith(QStringLiteral(" outb 0x023B 0x03"))) << log.back().toStdString();
  EXPECT_TRUE(log[log.size() - 2].endsWith(QStringLiteral(" inb 0x023B 0xFF x1001")));

  // The voltage line is drawn and valve 1's step is marked along the top.
  EXPECT_GT(chartPixels(StripChartView::kVoltageColor), 0);
  EXPECT_GT(chartPixels(StripChartView::kValveColors[0], 0, 8), 0);

  // Fewer positions per turn take effect on the card at once.
  monitor->findChild<QSpinBox *>(QStringLiteral("valve1Positions"))->setValue(1);
  EXPECT_EQ(shown("valve1Position"), QStringLiteral("position 1 of 1"));
  tickAt(12000);
  EXPECT_EQ(simulated->valvePosition(1), 0);
  EXPECT_EQ(QApplication::activeWindow(), window.get());

  // The monitor closes with the main window.
  const QPointer<CardMonitor> alive(monitor);
  window.reset();
  EXPECT_TRUE(alive.isNull());
}

// A missed step tried out: the monitor moves the simulated valve on, the station window shows
// that it is not where the program expects it, and the operator's correction there ends the
// disagreement.  The main window has its keys after each.
TEST_F(CardMonitorTest, AValveMovedOnTheCardShowsInTheStationWindowUntilCorrected) {
  open();
  StationWindow *stationWindow = openStation();
  ASSERT_NE(stationWindow, nullptr);
  const auto shownThere = [&](const char *name) {
    stationWindow->refresh();
    return stationWindow->findChild<QLabel *>(QString::fromLatin1(name))->text();
  };
  EXPECT_EQ(shownThere("valve1Card"), QStringLiteral("1 of 10"));
  EXPECT_EQ(monitor->findChild<PositionField *>(QStringLiteral("valve1StandsAt"))->value(), 1);

  typeInto(monitor, "valve1StandsAt", "5");
  EXPECT_EQ(simulated->valvePosition(1), 4); // the card counts from 0
  EXPECT_EQ(shown("valve1Position"), QStringLiteral("position 5 of 10"));
  EXPECT_EQ(shownThere("valve1Card"), QStringLiteral("5 of 10, not where expected"));
  EXPECT_EQ(shownThere("valve1Position"), QStringLiteral("1 of 10"));
  EXPECT_EQ(QApplication::activeWindow(), window.get());
  QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier);
  EXPECT_EQ(controller->runState(), kCycleRunning);

  // The valves step together at 0.1 minutes: both move on, the disagreement stays.
  tickAt(0);
  tickAt(6000);
  EXPECT_EQ(shownThere("valve1Card"), QStringLiteral("6 of 10, not where expected"));
  EXPECT_EQ(shownThere("valve2Card"), QStringLiteral("2 of 10"));
  monitor->refresh();
  EXPECT_EQ(monitor->findChild<PositionField *>(QStringLiteral("valve1StandsAt"))->value(), 6);

  typeInto(stationWindow, "valve1SetTo", "6");
  EXPECT_EQ(shownThere("valve1Card"), QStringLiteral("6 of 10"));
  EXPECT_EQ(shownThere("valve1Position"), QStringLiteral("6 of 10"));
  EXPECT_EQ(QApplication::activeWindow(), window.get());
  QTest::keyClick(window.get(), Qt::Key_Escape); // Stop
  EXPECT_EQ(controller->runState(), kStopped);
}

// The plot repaints when its pixels move and not otherwise; what the partial repaints leave
// on the screen is what a whole paint of the chart gives.
TEST_F(CardMonitorTest, StripChartRepaintsOnlyWhenItsPixelsMove) {
  open();
  auto *chart = monitor->findChild<StripChartView *>(QStringLiteral("stripChart"));
  QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier);
  tickAt(0);
  monitor->refresh();
  QApplication::processEvents();
  const int paints = chart->paintCount();

  // A refresh a few milliseconds on moves no pixel: a span of minutes is about a second a
  // pixel on a plot of some hundred pixels.
  clock.advance(5);
  monitor->refresh();
  monitor->refresh();
  QApplication::processEvents();
  EXPECT_EQ(chart->paintCount(), paints);

  // Two pixels' worth of time later the voltage step has moved left.
  const QRect plot = chart->plotRect();
  clock.advance(2 * kMonitorSpanMs / static_cast<std::uint32_t>(plot.width()));
  monitor->refresh();
  QApplication::processEvents();
  EXPECT_EQ(chart->paintCount(), paints + 1);

  const QImage screen = monitor->screen()->grabWindow(monitor->winId()).toImage();
  const QRect onScreen(chart->mapTo(monitor, QPoint(0, 0)), chart->size());
  EXPECT_EQ(screen.copy(onScreen).convertToFormat(QImage::Format_RGB32),
            chart->grab().toImage().convertToFormat(QImage::Format_RGB32));
}

// The monitor reads the card only while it can be seen; shown again, it catches up at once.
TEST_F(CardMonitorTest, RefreshStopsWhileTheMonitorIsClosed) {
  open();
  EXPECT_TRUE(monitor->refreshing());
  monitor->hide();
  EXPECT_FALSE(monitor->refreshing());

  QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier);
  tickAt(0);
  EXPECT_EQ(shown("rotation"), QStringLiteral("stopped"));
  monitor->show();
  QApplication::processEvents();
  EXPECT_TRUE(monitor->refreshing());
  EXPECT_EQ(shown("rotation"), QStringLiteral("rotating"));
}

} // namespace
} // namespace tavelor::testing
