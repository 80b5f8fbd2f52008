/*
 * Checks the chart pixel by pixel, first in the canvas's own image and then as the window shows
 * it. The fixture hands the canvas a source that points at its schedule, mode and settings, so a
 * test changes those and calls drawChart to render them. The cursor is an inverted column laid
 * over that image, and the counters of renders, strips and paints tell whether a step did more
 * work than it needed. Tests that compare with the screen must show the canvas and flush its
 * paints first. The last test draws single lines without a canvas.
 */
#include "ui/chart_canvas.h"

#include <algorithm>
#include <climits>
#include <vector>

#include <QGuiApplication>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include "ui/chart_painter.h"

namespace tavelor {
namespace {

// The top byte is FF because QImage::pixel reports RGB32 pixels as opaque; without it no
// comparison would match.
constexpr QRgb kBlack = 0xFF000000u;
constexpr QRgb kBlue = 0xFF0000FFu;
constexpr QRgb kCyan = 0xFF80FFFFu;

Real6 real(double v) { return Real6::fromDouble(v); }

// N comes from the braced list. Entries past it keep their values, so a test that sets only speeds
// still has the pump time from SetUp.
template <std::size_t N> void setList(EventList &list, const double (&values)[N]) {
  for (std::size_t i = 0; i < N; ++i)
    list[i] = real(values[i]);
}

// A paint may ask for another one; two rounds deliver both.
void flushPaints() {
  for (int round = 0; round < 2; ++round) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

// The chart of an 800 x 600 screen: (35, 320)-(785, 540), so Y1 364, Y2 408, T 33, P 430.
class ChartCanvasTest : public ::testing::Test {
protected:
  void SetUp() override {
    canvas.resize(800, 600);
    canvas.setChartRect({35, 320, 785, 540});
    // Ten minutes over 750 columns make 75 columns a minute, the scale behind the x values in the
    // tests.
    schedule.cycleMinutes = real(10);
    schedule.pumpTimes[0] = schedule.cycleMinutes; // as an empty pump text leaves it
    live.speedFactor = real(20);
    live.volumeFactor = real(4);
    // The lambda reads mode when it is called, so a test can switch the mode between two draws
    // without setting the source again.
    canvas.setSource([this] { return ChartInput{&schedule, mode, &live}; });
  }

  // Reads the canvas's image and not the screen, so tests that use only this need no visible
  // window.
  QRgb px(int x, int y) const { return canvas.image().pixel(x, y); }
  QRgb background() const { return canvas.palette().color(QPalette::Base).rgb(); }

  void showCanvas() {
    canvas.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    flushPaints();
  }

  // What the window shows, read back from its backing store.
  QImage screenImage() {
    // QImage's comparison also fails on differing formats, hence the conversion to the format of
    // the canvas's image.
    return canvas.screen()
        ->grabWindow(canvas.winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  }

  ChartCanvas canvas;
  Schedule schedule;
  OutputMode mode = kModeVoltage;
  DeviceSettings live{};
};

// No speed is set here, so no profile line may show in the band below row 430, although the pump
// time covers the whole cycle.
TEST_F(ChartCanvasTest, EmptyTextsDrawOnlyFrameBandAndBaselines) {
  canvas.drawChart();
  ASSERT_EQ(canvas.image().size(), QSize(800, 600));
  ASSERT_EQ(canvas.image().format(), QImage::Format_RGB32);
  for (int y = 320; y < 540; ++y) {
    for (int x = 35; x < 785; ++x) {
      QRgb want = kCyan;
      if (y == 364 || y == 408)
        want = kBlue; // the baselines are drawn over the frame's sides
      else if (x == 35 || x == 784 || y == 320 || y == 539 || y == 430)
        want = kBlack;
      ASSERT_EQ(px(x, y), want) << x << "," << y;
    }
  }
  // Right and bottom bounds are exclusive, the lines' end points too.
  for (int y = 300; y < 560; ++y)
    ASSERT_EQ(px(785, y), background()) << y;
  for (int x = 20; x < 800; ++x)
    ASSERT_EQ(px(x, 540), background()) << x;
  EXPECT_FALSE(canvas.cursorShown());
}

// The outline starts at column 160 and has its rows at 22 and 46. Its right side lies beyond the
// image, so the last column, 799, shows the face between the two black rows.
TEST_F(ChartCanvasTest, StripBesideRunButtonsIsClippedToTheImage) {
  canvas.drawChart();
  const QRgb face = canvas.palette().color(QPalette::Button).rgb();
  struct Case {
    int x, y;
    QRgb want;
  } cases[] = {{160, 22, kBlack}, {799, 22, kBlack}, {160, 46, kBlack}, {799, 46, kBlack},
               {160, 30, kBlack}, {161, 23, face},   {799, 45, face},   {500, 30, face},
               {159, 30, 0},      {500, 21, 0},      {500, 47, 0}};
  // A want of 0 stands for the background, whose colour is known only at run time. It can't be
  // mistaken for kBlack, which has its top byte set.
  for (const Case &c : cases)
    EXPECT_EQ(px(c.x, c.y), c.want ? c.want : background()) << c.x << "," << c.y;
}

TEST_F(ChartCanvasTest, LabelsStandLeftOfTheChartOnWhiteBoxes) {
  canvas.drawChart();
  // Measured for the image as paint device, so that the boxes follow the resolution the labels are
  // drawn at.
  const QFontMetrics fm(QGuiApplication::font(), &canvas.image());
  const QRect boxes[] = {QRect(13, 352, fm.horizontalAdvance("V1"), fm.height()),
                         QRect(13, 396, fm.horizontalAdvance("V2"), fm.height()),
                         QRect(18, 520, fm.horizontalAdvance("P"), fm.height())};
  auto dark = [](QRgb c) { return qGray(c) < 128; };
  for (const QRect &box : boxes) {
    int inked = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x)
        inked += dark(px(x, y)) ? 1 : 0;
    EXPECT_GT(inked, 3) << box.x() << "," << box.y();
    EXPECT_EQ(px(box.left(), box.top()), 0xFFFFFFFFu);
  }
  // No ink outside the three boxes, left of the chart.
  for (int y = 300; y < 600; ++y)
    for (int x = 0; x < 35; ++x)
      if (dark(px(x, y))) {
        bool inBox = false;
        for (const QRect &box : boxes)
          inBox = inBox || box.contains(x, y);
        ASSERT_TRUE(inBox) << x << "," << y;
      }
}

// A mark is 33 rows high: from baseline 364 it runs towards 364 - 33 = 331, and as a line leaves
// out its end point, 332 is the topmost blue row.
TEST_F(ChartCanvasTest, ValveMarksPointUpFromTheirBaselinesAndClipAtTheRight) {
  setList(schedule.valve1Times, {0, 2.5, 10, 12});
  setList(schedule.valve2Times, {5});
  canvas.drawChart();
  // 2.5 minutes: x = 35 + round(187.5) = 223, from 364 up to 331 exclusive.
  for (int y = 332; y <= 364; ++y)
    EXPECT_EQ(px(223, y), kBlue) << y;
  EXPECT_EQ(px(223, 331), kCyan);
  EXPECT_EQ(px(222, 350), kCyan);
  EXPECT_EQ(px(224, 350), kCyan);
  EXPECT_EQ(px(35, 350), kBlack); // the leading 0 draws no mark at the left edge
  // 10 and 12 minutes fall at x 785 and 935, outside the chart.
  for (int x = 785; x < 800; ++x)
    for (int y = 331; y < 364; ++y)
      ASSERT_EQ(px(x, y), background()) << x << "," << y;
  // 5 minutes on valve 2: x = 410, from 408 up to 375 exclusive.
  EXPECT_EQ(px(410, 376), kBlue);
  EXPECT_EQ(px(410, 375), kCyan);
}

// The band's 110 rows stand for 5 units, 22 rows each: speed 1 lies at 540 - 22 = 518 and speed 2
// at 496. The pump times 3 and 6 give the columns 35 + 225 = 260 and 35 + 450 = 485. Each line
// leaves out its end, and the next one starts on that very pixel, so the corners have no gap.
TEST_F(ChartCanvasTest, ProfileStepsRiseAndFallToTheBottom) {
  setList(schedule.pumpTimes, {3, 6});
  setList(schedule.speeds, {1, 2, 3});
  canvas.drawChart();
  struct Case {
    int x, y;
    QRgb want;
  } cases[] =
      {
          {35, 518, kBlue},  {259, 518, kBlue}, {260, 518, kBlue}, // step 1, then up at x 260
          {260, 497, kBlue}, {260, 519, kCyan}, {261, 518, kCyan},
          {260, 496, kBlue}, {484, 496, kBlue}, {485, 496, kBlue}, // step 2, then down at x 485
          {485, 539, kBlue}, {486, 500, kCyan}, {485, 495, kCyan},
          {600, 474, kCyan}, // the third speed is not drawn
      };
  for (const Case &c : cases)
    EXPECT_EQ(px(c.x, c.y), c.want) << c.x << "," << c.y;
  EXPECT_EQ(px(485, 540), background());
}

// Pump speed and volume are divided by their factor first: 50 / 20 and 10 / 4 both give 2.5, which
// is 55 rows up, at 485. 1.25 gives 27.5 rows, rounded to 28, so row 512. 7.5 would be 165 rows
// and is held at 430, where the blue covers the band's black line.
TEST_F(ChartCanvasTest, SpeedLevelFollowsTheOutputModeAndClipsAtTheRightEdge) {
  struct Case {
    OutputMode mode;
    double speed;
    int row;
  } cases[] = {{kModeVoltage, 2.5, 485},
               {kModeVoltage, 7.5, 430}, // raised to the band's top
               {kModeVoltage, 1.25, 512},
               {kModePumpSpeed, 50, 485}, // factor 20
               {kModeVolume, 10, 485}};   // factor 4
  for (const Case &c : cases) {
    mode = c.mode;
    setList(schedule.speeds, {c.speed});
    canvas.drawChart();
    EXPECT_EQ(px(400, c.row), kBlue) << c.mode << " " << c.speed;
    EXPECT_EQ(px(400, c.row - 1), kCyan) << c.mode << " " << c.speed;
    EXPECT_EQ(px(784, c.row), kBlue) << c.mode << " " << c.speed;
    // The step ends at x 785 and its closing vertical line there is clipped.
    EXPECT_EQ(px(785, c.row), background());
    EXPECT_EQ(px(785, (c.row + 540) / 2), background());
  }
}

TEST_F(ChartCanvasTest, FarAwayTimesAndChartsAreClippedSafely) {
  // At 75 columns a minute, 1e9 minutes is 7.5e10 columns, far more than an int holds, so the
  // limiting has to come before the conversion to a pixel.
  setList(schedule.valve1Times, {1e9});
  setList(schedule.pumpTimes, {1e9, 2e9});
  setList(schedule.speeds, {-1e9, 1e9});
  canvas.drawChart();
  EXPECT_EQ(px(785, 485), background());

  const ChartRect far[] = {{35, 320, 32767, 32767},
                           {-32768, -32768, 32767, 32767},
                           {-32768, -32768, -30000, -30000},
                           {900, 700, 32767, 32767}};
  // These charts lie partly or wholly outside the image and have no expected pixels; the loop
  // passes by running through the drawing and the cursor.
  for (const ChartRect &r : far) {
    canvas.setChartRect(r);
    canvas.drawChart();
    canvas.moveCursor(static_cast<std::int16_t>(r.left + 5));
    canvas.eraseCursor();
  }
  // An empty canvas has a null image, and both drawing and moving the cursor must cope with having
  // no pixels.
  canvas.resize(0, 0);
  canvas.drawChart();
  canvas.moveCursor(3);
  EXPECT_TRUE(canvas.image().isNull());
}

TEST_F(ChartCanvasTest, CursorInvertsOneColumnAndRestoresTheOneItLeaves) {
  setList(schedule.pumpTimes, {3, 6});
  setList(schedule.speeds, {1, 2, 3});
  canvas.drawChart();
  // A deep copy, as the reference must stay as drawn while the cursor changes the canvas's image.
  const QImage chart = canvas.image().copy();
  // The exclusive or flips the colour bits and leaves the top byte: 0xFF80FFFF becomes 0xFF7F0000,
  // and a second flip brings it back. Rows 320 and 539 are left alone, so the cursor doesn't cut
  // the frame.
  auto inverted = [&](int x) {
    for (int y = 0; y < 600; ++y) {
      const bool inside = y >= 321 && y < 539;
      if (px(x, y) != (inside ? chart.pixel(x, y) ^ 0x00FFFFFFu : chart.pixel(x, y)))
        return false;
    }
    return true;
  };
  // Compares all columns but one with the chart as drawn; -1 leaves none out.
  auto columnsAsDrawn = [&](int except) {
    for (int x = 0; x < 800; ++x)
      for (int y = 0; y < 600; ++y)
        if (x != except && px(x, y) != chart.pixel(x, y))
          return false;
    return true;
  };

  canvas.moveCursor(260);
  EXPECT_TRUE(inverted(260));
  EXPECT_TRUE(columnsAsDrawn(260));
  // Rows 321 to 538 make 218.
  EXPECT_EQ(canvas.cursorRect(), QRect(260, 321, 1, 218));
  EXPECT_TRUE(canvas.cursorShown());
  EXPECT_EQ(canvas.cursorX(), 260);

  canvas.moveCursor(100);
  EXPECT_TRUE(inverted(100));
  EXPECT_TRUE(columnsAsDrawn(100));

  // A second flip of the same column would make the cursor vanish, so a move to where it already
  // stands must do nothing, not even ask for a repaint.
  const int strips = canvas.stripRepaintCount();
  canvas.moveCursor(100);
  EXPECT_TRUE(inverted(100));
  EXPECT_EQ(canvas.stripRepaintCount(), strips);

  canvas.eraseCursor();
  EXPECT_TRUE(columnsAsDrawn(-1));
  EXPECT_FALSE(canvas.cursorShown());
  // Bounds left of the image mean that no column is inverted, while cursorX still remembers the
  // last one.
  EXPECT_EQ(canvas.cursorBounds().left, -2);
  EXPECT_EQ(canvas.cursorBounds().right, -1);
  EXPECT_EQ(canvas.cursorX(), 100);
  // The cursor comes back only at a new column.
  canvas.moveCursor(100);
  EXPECT_TRUE(columnsAsDrawn(-1));
  canvas.moveCursor(101);
  EXPECT_TRUE(inverted(101));

  // The redraw replaces the inverted pixels, but the column number stays 101. The next move must
  // therefore not flip 101 back, which would leave a second inverted column behind.
  canvas.drawChart();
  EXPECT_TRUE(columnsAsDrawn(-1));
  EXPECT_FALSE(canvas.cursorShown());
  EXPECT_EQ(canvas.cursorX(), 101);
  // After a redraw the next column shows exactly one inverted column again.
  canvas.moveCursor(102);
  EXPECT_TRUE(inverted(102));
  EXPECT_TRUE(columnsAsDrawn(102));
}

// 800 is the first column past the image, and the outermost values are the limits of the 16-bit
// argument.
TEST_F(ChartCanvasTest, CursorOutsideTheImageChangesNothing) {
  canvas.drawChart();
  const QImage chart = canvas.image().copy();
  const int strips = canvas.stripRepaintCount();
  for (std::int16_t x :
       {std::int16_t{-500}, std::int16_t{800}, std::int16_t{32767}, std::int16_t{-32768}}) {
    canvas.moveCursor(x);
    EXPECT_EQ(canvas.image(), chart) << x;
  }
  EXPECT_EQ(canvas.stripRepaintCount(), strips);
}

TEST_F(ChartCanvasTest, CursorStepRepaintsTwoStripsWithoutRendering) {
  showCanvas();
  canvas.drawChart();
  // Drains the paints still pending, so that the counts taken below change only through the cursor
  // step.
  flushPaints();
  canvas.moveCursor(300);
  flushPaints();
  const int renders = canvas.renderCount();
  const int strips = canvas.stripRepaintCount();
  const int paints = canvas.paintCount();

  canvas.moveCursor(301);
  flushPaints();
  // One strip for the column the cursor leaves and one for the column it enters.
  EXPECT_EQ(canvas.stripRepaintCount(), strips + 2);
  // Only a growth is asked for, since Qt may merge several update requests into one paint.
  EXPECT_GT(canvas.paintCount(), paints);
  EXPECT_EQ(canvas.renderCount(), renders);
  EXPECT_TRUE(canvas.cursorShown());
  EXPECT_EQ(screenImage(), canvas.image());
}

TEST_F(ChartCanvasTest, ChartRedrawIsShownWithoutASecondRender) {
  showCanvas();
  const int renders = canvas.renderCount();
  canvas.drawChart();
  flushPaints();
  // The one render is drawChart's own; the paint that follows copies the finished image.
  EXPECT_EQ(canvas.renderCount(), renders + 1);
  EXPECT_EQ(screenImage(), canvas.image());
}

TEST_F(ChartCanvasTest, PaintRequestsShowTheImageAndOnlyANewSizeRendersWithTheCursorKept) {
  showCanvas();
  // Qt's default focus handling repaints a top-level widget only if it has a focus policy, and the
  // canvas is a window of its own here.
  canvas.setFocusPolicy(Qt::ClickFocus);
  canvas.drawChart();
  flushPaints();
  canvas.moveCursor(300);
  flushPaints();
  const QImage withCursor = canvas.image().copy();

  // Requests that Qt makes on its own: a part of the window, the focus coming and going.
  const int renders = canvas.renderCount();
  const int paints = canvas.paintCount();
  canvas.update(QRect(0, 0, 50, 50));
  canvas.update(QRect(290, 300, 20, 100)); // over the cursor
  flushPaints();
  EXPECT_GT(canvas.paintCount(), paints);
  canvas.setFocus(Qt::MouseFocusReason);
  flushPaints();
  canvas.clearFocus();
  flushPaints();
  EXPECT_EQ(canvas.renderCount(), renders);
  EXPECT_TRUE(canvas.cursorShown());
  EXPECT_EQ(canvas.image(), withCursor);
  EXPECT_EQ(screenImage(), withCursor);

  // The size changes before this move has been painted. The new image must still hold the cursor
  // at 301 and nothing of it at 300, and the move itself adds no render.
  canvas.moveCursor(301);
  canvas.resize(1024, 768);
  flushPaints();
  EXPECT_EQ(canvas.renderCount(), renders + 1);
  EXPECT_EQ(canvas.image().size(), QSize(1024, 768));
  EXPECT_TRUE(canvas.cursorShown());
  EXPECT_EQ(canvas.cursorX(), 301);
  // Row 400 lies between the baselines at 364 and 408, so the pixel is plain cyan before it is
  // inverted.
  EXPECT_EQ(canvas.image().pixel(301, 400), kCyan ^ 0x00FFFFFFu);
  EXPECT_EQ(canvas.image().pixel(300, 400), kCyan);
  EXPECT_EQ(screenImage(), canvas.image());
}

// Swapping the ends shifts the line by a pixel: 2 to 6 covers 2 to 5, but 6 to 2 covers 3 to 6. A
// line without length and a slanted one draw nothing. The clip box leaves out its right and bottom
// bounds, so {2, 2, 5, 8} lets columns 2 to 4 and rows 2 to 7 through. The lines between INT_MIN
// and INT_MAX have a length that no int can hold.
TEST(ChartPainter, LinesIncludeTheirStartAndExcludeTheirEnd) {
  constexpr PixelBox kAll{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
  struct Case {
    ChartLine line;
    PixelBox clip;
    std::vector<QPoint> want;
  } cases[] = {
      {{2, 5, 6, 5}, kAll, {{2, 5}, {3, 5}, {4, 5}, {5, 5}}},
      {{6, 5, 2, 5}, kAll, {{3, 5}, {4, 5}, {5, 5}, {6, 5}}},
      {{4, 2, 4, 5}, kAll, {{4, 2}, {4, 3}, {4, 4}}},
      {{4, 5, 4, 2}, kAll, {{4, 3}, {4, 4}, {4, 5}}},
      {{3, 3, 3, 3}, kAll, {}},
      {{0, 0, 5, 5}, kAll, {}},
      {{0, 4, 9, 4}, {2, 2, 5, 8}, {{2, 4}, {3, 4}, {4, 4}}},
      {{3, 9, 3, 0}, {2, 2, 5, 8}, {{3, 2}, {3, 3}, {3, 4}, {3, 5}, {3, 6}, {3, 7}}},
      {{0, 8, 9, 8}, {2, 2, 5, 8}, {}},
      {{INT_MAX, 1, INT_MIN, 1},
       kAll,
       {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}}},
      {{1, INT_MIN, 1, INT_MAX}, {-5, -5, 8, 3}, {{1, 0}, {1, 1}, {1, 2}}},
      {{-1, 0, -1, 9}, kAll, {}},
  };
  for (const Case &c : cases) {
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(kBlack);
    drawLine(image, c.line, kBlue, c.clip);
    // Collects every blue pixel of the image, so a stray one fails the case as surely as a missing
    // one.
    std::vector<QPoint> got;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixel(x, y) == kBlue)
          got.emplace_back(x, y);
    // Puts the pixels in the order of the expected lists, by x and then y, whichever way the line
    // was drawn.
    std::sort(got.begin(), got.end(),
              [](QPoint a, QPoint b) { return a.x() != b.x() ? a.x() < b.x() : a.y() < b.y(); });
    EXPECT_EQ(got, c.want) << c.line.x0 << "," << c.line.y0 << " " << c.line.x1 << "," << c.line.y1;
  }
}

} // namespace
} // namespace tavelor
