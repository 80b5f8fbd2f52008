// The main window's initial 440 x 360 is its outer size, frame included, once the frame is
// known; a window without a frame keeps 440 x 360 itself.
#include "main_window_fixture.h"

#include <QWindow>

#include "ui/outer_size.h"

namespace tavelor::testing {
namespace {

TEST(SizeInsideFrame, TheFrameIsTakenOffTheOuterSize) {
  struct Case {
    QMargins frame;
    QSize inside;
  };
  const Case cases[] = {
      {QMargins(), QSize(440, 360)},
      {QMargins(2, 2, 2, 2), QSize(436, 356)},
      {QMargins(4, 29, 4, 4), QSize(432, 327)}, // a caption bar on top
      {QMargins(300, 300, 300, 300), QSize(1, 1)},
  };
  for (const Case &c : cases)
    EXPECT_EQ(sizeInsideFrame(QSize(440, 360), c.frame), c.inside) << c.frame.top();
}

using OuterSizeTest = MainWindowTest;

TEST_F(OuterSizeTest, TheMainWindowIs440By360WithItsFrame) {
  start();
  const QMargins frame = window->windowHandle()->frameMargins();
  ASSERT_FALSE(frame.isNull()) << "the offscreen platform draws a frame";
  EXPECT_EQ(window->frameGeometry().size(), QSize(440, 360));
  EXPECT_EQ(window->size(), sizeInsideFrame(QSize(440, 360), frame));

  // From then on the size is the operator's.
  window->resize(800, 640);
  window->hide();
  window->show();
  QApplication::processEvents();
  EXPECT_EQ(window->size(), QSize(800, 640));
}

TEST(OuterSize, AWindowWithoutFrameKeepsTheSizeItself) {
  QWidget frameless(nullptr, Qt::FramelessWindowHint);
  new OuterSize(&frameless, QSize(440, 360));
  EXPECT_EQ(frameless.size(), QSize(440, 360));
  frameless.show();
  QApplication::processEvents();
  EXPECT_TRUE(frameless.windowHandle()->frameMargins().isNull());
  EXPECT_EQ(frameless.size(), QSize(440, 360));
  EXPECT_EQ(frameless.frameGeometry().size(), QSize(440, 360));
}

} // namespace
} // namespace tavelor::testing
