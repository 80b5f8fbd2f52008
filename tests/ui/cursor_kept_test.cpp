// The time cursor through what an operator does during a run: focus moving between the
// controls, typing, a button, a menu and a dialog.  Only a change of the chart itself or a new
// size renders it anew.
#include "main_window_fixture.h"

#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <cmath>
#include <functional>

#include "modal_helpers.h"
#include "model/ids.h"

namespace tavelor::testing {
namespace {

constexpr int kRow = 400;                 // inside the chart, between the valve rows and the band
constexpr QRgb kCyan = 0x80FFFFu;         // the chart's inside
constexpr QRgb kInvertedCyan = 0x7F0000u; // under the cursor

void flush() {
  for (int round = 0; round < 3; ++round) {
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
  }
}

class CursorKeptTest : public MainWindowTest {
protected:
  void SetUp() override {
    start();
    window->resize(800, 640); // the chart lies below the initial client area
    flush();
    controller->startCycle();
    tickAt(0);
    tickAt(30000); // half a minute of 2: 35 + round(187.5)
    flush();
  }

  // The columns of the chart's row that show the cursor, in the image and on the screen.
  std::vector<int> invertedInImage() const {
    std::vector<int> columns;
    const QImage &img = window->canvas()->image();
    for (int x = 36; x < 784; ++x)
      if ((img.pixel(x, kRow) & 0xFFFFFF) == kInvertedCyan)
        columns.push_back(x);
    return columns;
  }
  std::vector<int> invertedOnScreen() const {
    ChartCanvas *canvas = window->canvas();
    const QImage shown = window->screen()->grabWindow(window->winId()).toImage();
    const QPoint origin = canvas->mapTo(window.get(), QPoint(0, 0));
    std::vector<int> columns;
    for (int x = 36; x < 784; ++x)
      if ((shown.pixel(origin.x() + x, origin.y() + kRow) & 0xFFFFFF) == kInvertedCyan)
        columns.push_back(x);
    return columns;
  }
  void expectCursorAt(int x, const char *after) {
    flush();
    EXPECT_TRUE(window->canvas()->cursorShown()) << after;
    EXPECT_EQ(invertedInImage(), std::vector<int>{x}) << after;
    EXPECT_EQ(invertedOnScreen(), std::vector<int>{x}) << after;
  }
};

// Each action starts from a cursor just moved to a column of its own.
TEST_F(CursorKeptTest, FocusChangesMenusAndDialogsLeaveTheCursorShown) {
  ChartCanvas *canvas = window->canvas();
  DescriptionEdit *description = controls().descriptionEdit;
  QMenu *work = menu().popup(QStringLiteral("&Work"));
  bool shownUnderDialog = false;
  const std::uint32_t pulsesBefore = simulated->valvePulses(1);

  struct Action {
    const char *name;
    std::function<void()> run;
  };
  const Action actions[] = {
      {"a click into the description",
       [&] {
         QTest::mouseClick(description->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
         ASSERT_TRUE(description->hasFocus());
       }},
      {"typing the description", [&] { QTest::keyClicks(description, "rinse"); }},
      {"Next of valve 1", [&] { QTest::mouseClick(controls().valve1NextButton, Qt::LeftButton); }},
      {"a click into a schedule field, without typing",
       [&] { QTest::mouseClick(controls().valve2Edit, Qt::LeftButton); }},
      // The window takes the keyboard back; menus and dialogs then take it from the window.
      {"a click on the chart",
       [&] {
         QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(400, 450));
         ASSERT_TRUE(canvas->hasFocus());
       }},
      {"an open menu",
       [&] {
         work->popup(window->mapToGlobal(QPoint(40, 30)));
         flush();
         ASSERT_TRUE(work->isVisible());
       }},
      {"the menu closed", [&] { work->hide(); }},
      {"the About dialog",
       [&] {
         auto ran = test::whenModal([&](QWidget *modal) {
           flush();
           shownUnderDialog = !invertedOnScreen().empty();
           modal->close();
         });
         window->command(id::kAbout, CommandSource::kMenu);
         ASSERT_TRUE(*ran);
       }},
  };

  const int renders = canvas->renderCount();
  std::uint32_t ms = 30000;
  for (const Action &action : actions) {
    SCOPED_TRACE(action.name);
    ms += 1000; // 6.25 pixels further
    tickAt(ms);
    const int column = 35 + static_cast<int>(std::lround(ms * 375 / 60000.0));
    expectCursorAt(column, "the tick");
    action.run();
    expectCursorAt(column, action.name);
  }
  EXPECT_TRUE(shownUnderDialog);
  EXPECT_EQ(simulated->valvePulses(1), pulsesBefore + 1);
  EXPECT_EQ(canvas->renderCount(), renders);
  EXPECT_EQ(controller->runState(), kCycleRunning);
  // Typed before the default method's own description, where the click put the caret.
  EXPECT_EQ(controller->records().workingMethod.description.view(), "rinseStandard");
}

TEST_F(CursorKeptTest, AScheduleKeystrokeStillRedrawsAndTheCursorReturnsAtItsNextColumn) {
  QTest::keyClicks(controls().speedEdit, "0");
  flush();
  EXPECT_FALSE(window->canvas()->cursorShown());
  EXPECT_TRUE(invertedInImage().empty());
  EXPECT_TRUE(invertedOnScreen().empty());

  tickAt(30100); // the same column: still hidden
  flush();
  EXPECT_TRUE(invertedOnScreen().empty());
  tickAt(30200); // 35 + round(188.75)
  expectCursorAt(224, "the next column");
}

TEST_F(CursorKeptTest, ANewSizeRendersTheChartWithTheCursorPutBack) {
  ChartCanvas *canvas = window->canvas();
  const int renders = canvas->renderCount();
  window->resize(900, 700);
  flush();
  EXPECT_GT(canvas->renderCount(), renders);
  EXPECT_EQ(canvas->image().size(), canvas->size());
  EXPECT_EQ(canvas->cursorX(), 223);
  expectCursorAt(223, "a new size");
  EXPECT_EQ(canvas->image().pixel(224, kRow) & 0xFFFFFF, kCyan);
}

TEST_F(CursorKeptTest, AWindowShownAgainRendersTheChartWithTheCursorPutBack) {
  ChartCanvas *canvas = window->canvas();
  const int renders = canvas->renderCount();
  window->hide();
  flush();
  window->show();
  flush();
  EXPECT_EQ(canvas->renderCount(), renders + 1);
  expectCursorAt(223, "hidden and shown again");
}

} // namespace
} // namespace tavelor::testing
