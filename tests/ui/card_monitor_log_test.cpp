// The card monitor's access tail in a group box, as the monitor has it: a tail that moves on
// repaints only its new lines, and the screen shows exactly what a whole paint gives.
#include <QApplication>
#include <QGroupBox>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/card_monitor_log.h"

namespace tavelor {
namespace {

constexpr int kLines = 5;

std::vector<std::string> tail(int first, const std::string &lastSuffix = "") {
  std::vector<std::string> lines;
  for (int i = first; i < first + kLines; ++i)
    lines.push_back(std::to_string(i * 55) + ".000 outb 0x023B 0x03");
  lines.back() += lastSuffix;
  return lines;
}

class AccessLogViewTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto *layout = new QVBoxLayout(&box);
    log = new AccessLogView(36, kLines);
    layout->addWidget(log);
    box.show();
    QApplication::processEvents();
  }
  // The view's pixels as the window shows them, after the pending paints.
  QImage onScreen() {
    QApplication::processEvents();
    const QImage window = box.screen()->grabWindow(box.winId()).toImage();
    return window.copy(QRect(log->mapTo(&box, QPoint(0, 0)), log->size()))
        .convertToFormat(QImage::Format_RGB32);
  }
  QImage wholePaint() { return log->grab().toImage().convertToFormat(QImage::Format_RGB32); }

  QGroupBox box{QStringLiteral("Card accesses")};
  AccessLogView *log = nullptr;
};

TEST_F(AccessLogViewTest, ATailThatMovesOnPaintsOnlyItsNewLines) {
  log->setLines(tail(0));
  EXPECT_EQ(onScreen(), wholePaint());

  struct Step {
    std::vector<std::string> lines;
    int painted; // lines drawn for it
  };
  const Step steps[] = {
      {tail(2), 2},        // two new accesses: the three that stay move up
      {tail(2, " x2"), 1}, // the last line's run of reads has grown
      {tail(3), 2},        // one new, and the grown line before it is shown whole again
      {tail(3), 0},        // nothing new
      {tail(100), kLines}, // nothing in common
  };
  for (const Step &step : steps) {
    const int before = log->linesPainted();
    log->setLines(step.lines);
    const QImage shown = onScreen();
    EXPECT_EQ(log->linesPainted() - before, step.painted) << step.lines.front();
    EXPECT_EQ(shown, wholePaint()) << step.lines.front();
  }
  ASSERT_EQ(log->lines().size(), kLines);
  EXPECT_EQ(log->lines().front().toStdString(), tail(100).front());
}

// The kept glyphs draw a line exactly as the painter draws its text.
TEST(AccessLogView, ALineLooksAsItsTextDrawn) {
  const std::vector<std::string> lines = {
      "0.000 outw 0x023A 0x04CD", "123456.789 inb 0x023B 0xFF x1001", "55.000 outb 0x023B 0x03",
      "9.5 outb 0x023E 0x00 x2",  "18794.743 outw 0x023A 0x0",
  };
  AccessLogView log(36, static_cast<int>(lines.size())); // alone: its face is the window colour
  log.setLines(lines);
  QImage drawn(log.size(), QImage::Format_RGB32);
  drawn.fill(log.palette().window().color());
  {
    QPainter p(&drawn);
    p.setFont(log.font());
    p.setPen(log.palette().text().color());
    const QFontMetrics metrics(log.font());
    for (std::size_t i = 0; i < lines.size(); ++i)
      p.drawText(0, static_cast<int>(i) * metrics.lineSpacing() + metrics.ascent(),
                 QString::fromStdString(lines[i]));
  }
  EXPECT_EQ(log.grab().toImage().convertToFormat(QImage::Format_RGB32), drawn);
}

} // namespace
} // namespace tavelor
